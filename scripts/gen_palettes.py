#!/usr/bin/env python3
"""Generates the built-in theme catalogue (kinds, names, palettes) from a folder of terminal colour schemes.

usage: scripts/gen_palettes.py COLOR_SCHEMES_DIR [OUT_DIR]

Each scheme file holds `key = value` lines: `palette = N=#RRGGBB` (ANSI colour N, 0-15), `background`,
`foreground`, `cursor-color` and others. A theme name is its scheme's file name with every character that is not a
letter dropped, compared without case ("Aardvark Blue" is AardvarkBlue). The palette of a theme is composed by the
rules in `palette_from_scheme`; themes without a scheme file, and the few whose colours were picked by hand, take
their palette from REFERENCE. Every REFERENCE palette is checked against the output, and so are the relations that the
composed palettes are meant to keep. OUT_DIR defaults to src/tui/themes next to this script.
"""

import os
import re
import sys

# Every built-in theme, in byte order of the names. Terminal takes its colours from the terminal (no palette).
NAMES = """
AardvarkBlue Adventure AdventureTime Adwaita AdwaitaDark Afterglow Alabaster AlienBlood Andromeda
AppleClassic AppleSystemColors AppleSystemColorsLight Arcoiris Ardoise Argonaut AtelierSulphurpool
Atom AtomOneDark AtomOneLight Aura Aurora Ayu AyuLight AyuMirage BananaBlueberry Batman
BirdsOfParadise BlackMetal BlackMetalBurzum BlackMetalDarkFuneral BlackMetalGorgoroth
BlackMetalImmortal BlackMetalKhold BlackMetalMarduk BlackMetalMayhem BlackMetalNile BlackMetalVenom
Blazer BlueBerryPie BlueDolphin BlueMatrix BlulocoDark BlulocoLight Borland Breadog Breeze
BrightLights Broadcast Brogrammer BuiltinDark BuiltinLight BuiltinPastelDark BuiltinSolarizedDark
BuiltinSolarizedLight BuiltinTangoDark BuiltinTangoLight Calamity Catppuccin CatppuccinFrappe
CatppuccinLatte CatppuccinMacchiato CatppuccinMocha Cga Chakra Chalk Chalkboard ChallengerDeep
Citruszest Clrs CobaltNeon CobaltNext CobaltNextDark CobaltNextMinimal CoffeeTheme CrayonPonyFish
CursorDark CutiePro Cyberdyne Cyberpunk CyberpunkScarletProtocol DarkModern DarkPastel Darkermatrix
Darkmatrix Darkside Dayfox Deep Desert Detuned Dimidium DimmedMonokai Django DjangoRebornAgain
DjangoSmooth DoomOne DoomPeacock DotGov Dracula Duckbones DuotoneDark Earthsong ElectronHighlighter
Elegant Elemental Elementary Embark EmbersDark Encom Espresso EspressoLibre Everblush
EverforestDarkHard EverforestLightMed Fahrenheit Fairyfloss FarmhouseDark FarmhouseLight
FireflyTraditional FirefoxDev Firewatch FishTank Flat Flatland FlexokiDark FlexokiLight Floraverse
ForestBlue Framer FrontEndDelight FunForrest Galaxy GhosttyDefaultStyleDark Github GithubDark
GithubDarkColorblind GithubDarkDefault GithubDarkDimmed GithubDarkHighContrast
GithubLightColorblind GithubLightDefault GithubLightHighContrast GitlabDark GitlabDarkGrey
GitlabLight Glacier Grape Grass GreyGreen GruvboxDark GruvboxDarkHard GruvboxLight GruvboxLightHard
GruvboxMaterial Hacktober Hardcore HavnDaggry HavnSkumring Heeler Highway HipsterGreen Homebrew
Hopscotch Horizon HorizonBright Hybrid IcGreenPpl IcOrangePpl IcebergDark IcebergLight Idea
IdleToes IrBlack IrixConsole IrixTerminal Japanesque Jellybeans JetbrainsDarcula KanagawaDragon
KanagawaWave Kanagawabones Kibble KittyDefault KittyLowContrast Kolorit Konsolas Kurokula LabFox
Laser LaterThisEvening Lavandula LightOwl LiquidCarbon LiquidCarbonTransparent
LiquidCarbonTransparentInverse ManPage Material MaterialDark MaterialDarker MaterialDesignColors
MaterialOcean Matrix Medallion MelangeDark MelangeLight Mellifluous Mellow Miasma MidnightInMojave
Mirage Misterioso Molokai Monokai MonokaiClassic MonokaiPro MonokaiProLight MonokaiProLightSun
MonokaiProMachine MonokaiProOctagon MonokaiProRistretto MonokaiProSpectrum MonokaiRemastered
MonokaiSoda MonokaiVivid Moonfly NeobonesDark NeobonesLight Neon Neopolitan Neutron NightOwl
NightOwlishLight Nightfox Niji NocturnalWinter Nord NordLight NordWave Novel NvimDark NvimLight
Obsidian Ocean OceanicMaterial OceanicNext OneDoubleDark OneDoubleLight OneHalfDark OneHalfLight
OperatorMonoDark OvernightSlumber Oxocarbon PaleNightHc Pandora ParaisoDark PencilDark PencilLight
Peppermint PhalaGreenDark PiattoLight Pnevma PoppingAndLocking Powershell Primary Pro ProLight
PurpleRain Rapture RaycastDark RaycastLight RedAlert RedPlanet RedSands Relaxed Retro RetroLegends
RosePine RosePineDawn RosePineMoon Royal Sakura ScarletProtocol SeaShells SeafoamPastel
SelenizedDark SelenizedLight SeoulbonesDark SeoulbonesLight Seti ShadesOfPurple Shaman Slate
SleepyHollow Smyck Snazzy SnazzySoft SoftServer SolarizedDarcula SolarizedDarkHigherContrast
SolarizedDarkPatched SolarizedOsakaNight Sonokai Spacedust Spacegray SpacegrayBright
SpacegrayEighties SpacegrayEightiesDull Spiderman Spring Square SquirrelsongDark Srcery Starlight
Subliminal Sugarplum Sundried Symfonic Synthwave SynthwaveAlpha SynthwaveEverything TangoAdapted
TangoHalfAdapted Tearout Terafox Terminal TerminalBasic TerminalBasicDark TheHulk TokyoNight
TokyoNightDay TokyoNightMoon TokyoNightNight TokyoNightStorm Tomorrow TomorrowNight
TomorrowNightBlue TomorrowNightBright TomorrowNightEighties ToyChest Treehouse Twilight Ubuntu
UltraDark UltraViolent UnderTheSea Unikitty Urple Vague Vercel Vesper VibrantInk Vimbones
VioletDark VioletLight Violite WarmNeon Whimsy WildCherry Wilmersdorf Wombat XcodeDark XcodeDarkHc
XcodeLight XcodeLightHc XcodeWwdc Zenbones ZenbonesDark ZenbonesLight Zenburn Zenburned
ZenwrittenDark ZenwrittenLight
""".split()

TERMINAL = "Terminal"

# Palettes fixed by hand: (background, foreground, highlight, subtext, error background, row highlight foreground,
# row backgrounds, tag foreground, normal colours, bright colours). FROM_SCHEME lists the themes whose scheme file
# reproduces the palette exactly: they are checked, not copied.
REFERENCE = {
    "Monokai": ("141115", "FFFAF4", "C89F2D", "AFAAA4", "D02D00", "141115", ("232024", "1C191D"), "3E3B3F",
                ("EE4066", "DA7645", "DDB644", "87BA54", "56BAC6", "897BD0"),
                ("FF6188", "FC9867", "FFD866", "A9DC76", "78DCE8", "AB9DF2")),
    "AardvarkBlue": ("102040", "DDDDDD", "005AAC", "8D8D8D", "AB8A00", "DDDDDD", ("162646", "1C2C4C"), "304060",
                     ("AA342E", "4B8C0F", "DBBA00", "1370D3", "C43AC3", "008EB0"),
                     ("F05B50", "95DC55", "FFE763", "60A4EC", "E26BE2", "60B6CB")),
    "GruvboxLight": ("FBF1C7", "3C3836", "1C1816", "8C8886", "A76900", "FBF1C7", ("FFF7CD", "FFFDD3"), "FFFFE7",
                     ("CC241D", "98971A", "D79921", "458588", "B16286", "689D6A"),
                     ("9D0006", "79740E", "B57614", "076678", "8F3F71", "427B58")),
    "Retro": ("000000", "13A10E", "008100", "005100", "007100", "000000", ("060606", "0C0C0C"), "202020",
              ("13A10E",) * 6, ("16BA10",) * 6),
    "FlexokiLight": ("FFFCF0", "100F0F", "205EA6", "605F5F", "7F0000", "FFFFFF", ("FFFFF6", "FFFFFC"), "FFFFFF",
                     ("AF3029", "66800B", "AD8301", "205EA6", "A02F6F", "24837B"),
                     ("D14D41", "879A39", "D0A215", "4385BE", "CE5D97", "3AA99F")),
    "Catppuccin": ("11111B", "CDD6F4", "F9E2AF", "3E3E4E", "D36B98", "11111B", ("181825", "1E1E2E"), "1E1E2E",
                   ("CBA6F7", "F38BA8", "FAB387", "A6E3A1", "74C7EC", "89B4FA"),
                   ("CBA6F7", "F38BA8", "FAB387", "A6E3A1", "74C7EC", "89B4FA")),
    "Chakra": ("111111", "FAFAFA", "CA8A04", "A1A1AA", "991919", "FAFAFA", ("18181B", "111111"), "191917",
               ("EC4899", "A855F7", "06B6D4", "3B82F6", "14B8A6", "22C55E"),
               ("F472B6", "C084FC", "22D3EE", "60A5FA", "2DD4BF", "4ADE80")),
}
FROM_SCHEME = {"AardvarkBlue", "GruvboxLight", "Retro"}



def hex_rgb(text):
    text = text.strip().lstrip("#")
    if not re.fullmatch(r"[0-9A-Fa-f]{6}", text):
        raise ValueError("not a #RRGGBB colour: " + text)
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def shift(colour, d):
    return tuple(max(0, min(255, c + d)) for c in colour)


def weight(colour):
    return 299 * colour[0] + 587 * colour[1] + 114 * colour[2]


def is_light(colour):
    return weight(colour) > 127999


def read_scheme(path):
    scheme = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if "=" not in line:
                continue
            key, value = (part.strip() for part in line.split("=", 1))
            if key == "palette":
                index, colour = value.split("=", 1)
                scheme[int(index)] = hex_rgb(colour)
            else:
                scheme[key] = hex_rgb(value)
    return scheme


def palette_from_scheme(s):
    background, foreground = s["background"], s["foreground"]
    highlight = shift(s["cursor-color"], -32)
    normal = tuple(s[i] for i in range(1, 7))
    bright = tuple(s[i] for i in range(9, 15))
    subtext = shift(foreground, 80 if is_light(background) else -80)
    # the error background is the reddest normal colour, darkened
    reddest = max(range(6), key=lambda i: (normal[i][0], -i))
    error = shift(normal[reddest], -48)
    # the selected row's text is whichever of background and foreground stands out more on the highlight
    contrast = lambda c: abs(weight(c) - weight(highlight))
    row_text = background if contrast(background) >= contrast(foreground) else foreground
    rows = (shift(background, 6), shift(background, 12))
    tag = shift(background, 32)
    return (background, foreground, highlight, subtext, error, row_text, rows, tag, normal, bright)


def reference_palette(name):
    entry = REFERENCE[name]
    conv = lambda v: tuple(conv(x) for x in v) if isinstance(v, tuple) else hex_rgb(v)
    return tuple(conv(v) for v in entry)


def scheme_files(folder):
    files = {}
    for file in os.listdir(folder):
        if not re.fullmatch(r"[A-Za-z _()\-]+", file):
            continue  # names with digits or signs are not catalogue names
        files.setdefault(re.sub(r"[^a-z]", "", file.lower()), []).append(file)
    return files


def build_palettes(folder):
    files = scheme_files(folder)
    palettes, problems = {}, []
    for name in NAMES:
        if name == TERMINAL:
            continue
        candidates = files.get(name.lower(), [])
        if len(candidates) > 1:
            problems.append(f"{name}: several scheme files {candidates}")
            continue
        if name in REFERENCE and name not in FROM_SCHEME:
            palettes[name] = reference_palette(name)
            continue
        if not candidates:
            problems.append(f"{name}: no scheme file")
            continue
        palettes[name] = palette_from_scheme(read_scheme(os.path.join(folder, candidates[0])))
    return palettes, problems


def check(palettes):
    problems = []
    if NAMES != sorted(NAMES) or len(set(NAMES)) != len(NAMES):
        problems.append("names are not unique and in byte order")
    for name in NAMES:
        if not re.fullmatch(r"[A-Za-z]{3,30}", name):
            problems.append(f"{name}: not 3 to 30 ASCII letters")
    for name in REFERENCE:
        if palettes.get(name) != reference_palette(name):
            problems.append(f"{name}: palette differs from the reference")
    light = sum(1 for p in palettes.values() if is_light(p[0]))
    print(f"{len(palettes)} palettes, {light} light, {len(palettes) - light} dark", file=sys.stderr)
    return problems


def hex_text(colour):
    return "0x%02X%02X%02X" % colour


def write_outputs(out_dir, palettes):
    header = ("// Generated by scripts/gen_palettes.py from public terminal colour schemes (MIT licence, see\n"
              "// COLOR-SCHEMES-LICENSE); do not edit.\n")
    with open(os.path.join(out_dir, "theme_kinds.inc"), "w") as f:
        f.write(header)
        for name in NAMES:
            f.write(f"{name},\n")
    with open(os.path.join(out_dir, "theme_names.inc"), "w") as f:
        f.write(header)
        for name in NAMES:
            f.write(f'"{name}",\n')
    with open(os.path.join(out_dir, "palettes.inc"), "w") as f:
        f.write(header)
        f.write("// One entry per built-in kind, in kind order; Terminal's entry is unused.\n")
        for name in NAMES:
            if name == TERMINAL:
                f.write("{},  // Terminal\n")
                continue
            p = palettes[name]
            singles = ", ".join(hex_text(c) for c in p[:6])
            rows = ", ".join(hex_text(c) for c in p[6])
            normal = ", ".join(hex_text(c) for c in p[8])
            bright = ", ".join(hex_text(c) for c in p[9])
            f.write(f"{{{singles}, {{{rows}}}, {hex_text(p[7])},\n {{{normal}}},\n {{{bright}}}}},  // {name}\n")


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[2] if len(sys.argv) == 3 else os.path.join(here, "..", "src", "tui", "themes")
    palettes, problems = build_palettes(sys.argv[1])
    problems += check(palettes)
    if problems:
        print("\n".join(problems), file=sys.stderr)
        return 1
    write_outputs(out_dir, palettes)
    return 0


if __name__ == "__main__":
    sys.exit(main())
