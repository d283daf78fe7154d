#!/usr/bin/env python3
"""The layering check on small trees of its own: what it must refuse, and what it must let through."""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

CHECK = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../scripts/check_layers")

# util <- engine <- readers (engine is public, so readers' users see it) and a private zlib-like piece; top links
# readers; a bench and a test each; main.cpp belongs to the executable that links top.
BASE = {
    "src/CMakeLists.txt": "velmor_add_subdirectories()\nadd_executable(zv main.cpp)\n"
    "target_link_libraries(zv PRIVATE velmor_top)\n",
    "src/main.cpp": '#include "top/top.hpp"\n',
    "src/util/CMakeLists.txt": "velmor_module(util DEPS fmt::fmt)\n",
    "src/util/error.hpp": "#pragma once\n#include <string>\n",
    "src/engine/CMakeLists.txt": "# the engine\nvelmor_module(engine DEPS velmor_util PRIVATE_DEPS DuckDB::duckdb)\n",
    "src/engine/frame.hpp": '#pragma once\n#include "util/error.hpp"\n',
    "src/engine/frame.cpp": '#include "engine/frame.hpp"\n#include "duckdb.hpp"\n',
    "src/packing/CMakeLists.txt": "velmor_module(packing DEPS velmor_util)\n",
    "src/packing/pack.hpp": "#pragma once\n",
    "src/readers/CMakeLists.txt": "velmor_module(readers DEPS velmor_engine\n"
    "              PRIVATE_DEPS velmor_packing)\n",
    "src/readers/reader.hpp": '#pragma once\n#include "engine/frame.hpp"\n',
    "src/readers/reader.cpp": '#include "readers/reader.hpp"\n#include "packing/pack.hpp"\n#include "util/error.hpp"\n',
    "src/top/CMakeLists.txt": "velmor_module(top DEPS velmor_readers)\n"
    "target_link_libraries(velmor_top PUBLIC velmor_net)\n",
    "src/top/top.hpp": '#pragma once\n#include "readers/reader.hpp"\n#include "net/get.hpp"\n',
    "src/net/CMakeLists.txt": "velmor_module(net DEPS velmor_util)\n",
    "src/net/get.hpp": '#pragma once\n#include "util/error.hpp"\n',
    "tests/CMakeLists.txt": "velmor_add_subdirectories()\n",
    "tests/support/frames.hpp": '#pragma once\n#include "engine/frame.hpp"\n',
    "tests/support/more.hpp": '#pragma once\n#include "support/frames.hpp"\n',
    "tests/engine/CMakeLists.txt": "velmor_test(engine DEPS velmor_engine)\n",
    "tests/engine/frame_test.cpp": '#include "engine/frame.hpp"\n#include "support/more.hpp"\n#include "helper.hpp"\n',
    "tests/engine/helper.hpp": "#pragma once\n",
    "tests/readers/CMakeLists.txt": "velmor_test(readers DEPS velmor_readers velmor_net)\n",
    "tests/readers/reader_test.cpp": '#include "readers/reader.hpp"\n#include "net/get.hpp"\n'
    '#include "engine/helper.hpp"\n',
    "bench/CMakeLists.txt": "velmor_add_subdirectories()\n",
    "bench/support/median.hpp": "#pragma once\n#include <vector>\n",
    "bench/load/CMakeLists.txt": "add_executable(load_bench load_bench.cpp)\n"
    "target_link_libraries(load_bench PRIVATE velmor_readers)\n",
    "bench/load/load_bench.cpp": '#include "readers/reader.hpp"\n#include "../support/median.hpp"\n',
}


def run_check(changes):
    """The check's exit status and output lines on BASE with `changes` (path: text, or None to remove)."""
    files = dict(BASE)
    files.update(changes)
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            if text is None:
                continue
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True, check=False)
    return done.returncode, done.stdout.splitlines()


class Refused(unittest.TestCase):
    """Each case adds one include that crosses the layers; the check names its file and line and fails."""

    CASES = [
        ("upward", "src/engine/frame.cpp", '#include "engine/frame.hpp"\n#include "readers/reader.hpp"\n',
         "src/engine/frame.cpp:2: #include readers/reader.hpp: velmor_readers"),
        ("sibling_not_declared", "src/net/get.hpp", '#pragma once\n\n#include "engine/frame.hpp"\n',
         "src/net/get.hpp:3: #include engine/frame.hpp: velmor_engine"),
        ("private_dep_of_a_dep", "src/top/top.cpp", '#include "packing/pack.hpp"\n',
         "src/top/top.cpp:1: #include packing/pack.hpp: velmor_packing"),
        ("angle_brackets_count_too", "src/util/error.cpp", "#include <engine/frame.hpp>\n",
         "src/util/error.cpp:1: #include engine/frame.hpp: velmor_engine"),
        ("duckdb_outside_the_engine", "src/readers/scan.cpp", '#include "duckdb/main/connection.hpp"\n',
         "src/readers/scan.cpp:1: #include duckdb/main/connection.hpp: only the engine includes DuckDB"),
        ("test_above_its_module", "tests/engine/upward_test.cpp", '#include "readers/reader.hpp"\n',
         "tests/engine/upward_test.cpp:1: #include readers/reader.hpp: velmor_readers"),
        ("test_helper_of_a_layer_above", "tests/engine/helper_test.cpp", '#include "readers/helper.hpp"\n',
         "tests/engine/helper_test.cpp:1: #include readers/helper.hpp: tests/readers/helper.hpp belongs to"),
        ("support_header_in_a_low_test", "tests/support/reading.hpp", '#pragma once\n#include "readers/reader.hpp"\n',
         "tests/support/reading.hpp:2 (included by tests/engine/reading_test.cpp): #include readers/reader.hpp"),
        ("bench_beyond_its_links", "bench/load/load_bench.cpp", '#include "top/top.hpp"\n',
         "bench/load/load_bench.cpp:1: #include top/top.hpp: velmor_top"),
        ("executable_beyond_its_links", "src/main.cpp", '#include "top/top.hpp"\n#include "tools/tool.hpp"\n',
         "src/main.cpp:2: #include tools/tool.hpp: velmor_tools"),
    ]

    EXTRA = {
        "tests/readers/helper.hpp": "#pragma once\n",
        "tests/engine/reading_test.cpp": '#include "support/reading.hpp"\n',
        "src/tools/CMakeLists.txt": "velmor_module(tools DEPS velmor_util)\n",
        "src/tools/tool.hpp": "#pragma once\n",
    }

    def test_each_crossing_is_refused_alone(self):
        for name, path, text, expected in self.CASES:
            with self.subTest(name):
                status, lines = run_check({**self.EXTRA, path: text})
                self.assertEqual(status, 1, lines)
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith(expected), lines)

    def test_every_crossing_is_reported(self):
        changes = dict(self.EXTRA)
        for _, path, text, _ in self.CASES:
            changes[path] = text
        status, lines = run_check(changes)
        self.assertEqual(status, 1)
        self.assertEqual(len(lines), len(self.CASES), "\n".join(lines))


class Cycles(unittest.TestCase):
    def test_a_cycle_of_declared_links_is_refused_even_without_an_include(self):
        status, lines = run_check({"src/util/CMakeLists.txt": "velmor_module(util DEPS fmt::fmt velmor_readers)\n"})
        self.assertEqual(status, 1)
        # util now links readers, which links engine (public) and packing (private), which both link util.
        self.assertEqual(lines, [
            "the links form a cycle: velmor_engine -> velmor_util -> velmor_readers -> velmor_engine",
            "the links form a cycle: velmor_util -> velmor_readers -> velmor_packing -> velmor_util",
        ])


def architecture(*lines):
    """An ARCHITECTURE.md that states the order of the libraries as these numbered lines."""
    numbered = "".join(f"{i}. {line}\n" for i, line in enumerate(lines, 1))
    return {"ARCHITECTURE.md": "# Architecture\n\nEach library links only those above it, in this order:\n\n"
            + numbered + "\nThe check holds it.\n"}


class StatedOrder(unittest.TestCase):
    def test_the_order_of_the_base_tree_holds(self):
        # The other `X/` folders and ", then" place modules as the order in ARCHITECTURE.md says.
        order = architecture("`util`", "`engine` and `packing`", "`net`, the other `readers/` folders",
                             "`readers`, then `top`, then the `zv` executable")
        self.assertEqual(run_check(order), (0, []))

    def test_a_link_to_a_library_not_placed_below_is_refused(self):
        status, lines = run_check(architecture("`util`", "`engine`, `packing`, `readers`", "`net`, then `top`"))
        self.assertEqual(status, 1)
        self.assertEqual(lines, [
            "velmor_readers links velmor_engine, which ARCHITECTURE.md does not place below it",
            "velmor_readers links velmor_packing, which ARCHITECTURE.md does not place below it",
        ])

    def test_a_module_the_order_leaves_out_is_refused(self):
        status, lines = run_check(architecture("`util`", "`engine`, `packing`", "`readers`, then `top`"))
        self.assertEqual(status, 1)
        self.assertEqual(lines, ["velmor_net has no place in the order ARCHITECTURE.md gives"])


class Accepted(unittest.TestCase):
    def test_the_base_tree_keeps_its_layers(self):
        # Public deps are seen through (top sees engine), private ones only by their module (readers sees
        # packing), a target_link_libraries adds to a module (top sees net), tests see what they link and their
        # own folder, support headers are checked in their includer, a bench sees its links and bench/support.
        self.assertEqual(run_check({}), (0, []))

    def test_a_header_the_engine_takes_when_present_is_not_a_dependency(self):
        include = "#include <duckdb/common/arrow.hpp>\n#endif\n"
        guarded = "#pragma once\n#if __has_include(<duckdb/common/arrow.hpp>)\n" + include
        self.assertEqual(run_check({"src/util/c_data.hpp": guarded}), (0, []))
        unguarded = "#pragma once\n#if __has_include(<other.hpp>)\n" + include
        self.assertEqual(run_check({"src/util/c_data.hpp": unguarded})[0], 1)

    def test_comments_and_unknown_headers_do_not_count(self):
        changes = {
            "src/util/CMakeLists.txt": "# velmor_module(util DEPS velmor_engine)\nvelmor_module(util DEPS fmt::fmt)\n",
            "src/util/error.cpp": '#include "util/error.hpp"\n#include "generated/message_generated.h"\n',
        }
        self.assertEqual(run_check(changes), (0, []))

    def test_a_declared_dependency_makes_the_include_legal(self):
        changes = {"src/net/get.hpp": '#pragma once\n#include "engine/frame.hpp"\n',
                   "src/net/CMakeLists.txt": "velmor_module(net DEPS velmor_util velmor_engine)\n"}
        self.assertEqual(run_check(changes), (0, []))


if __name__ == "__main__":
    unittest.main()
