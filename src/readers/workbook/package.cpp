/*
 * Finds the parts of an Office package by following its relationships. read_relationships works
 * out where the .rels part of a given part lies and streams it through RelationshipsHandler, which
 * passes each internal target to resolve_part to get a plain part name. office_document starts
 * from the package's own relationships to find the workbook part.
 */
#include "readers/workbook/package.hpp"

#include "readers/workbook/xml_stream.hpp"

namespace velmor::workbook {

namespace {

class RelationshipsHandler : public XmlHandler {
public:
  RelationshipsHandler(std::string_view source, std::vector<Relationship>& out) : source_(source), out_(out) {}
  Status start(XmlName name, const XmlAttributes& a) override {
    if (!name.is("Relationship")) return ok_status();
    // An external target names something outside the package, so it must not be resolved to a part
    // name.
    if (a.get("TargetMode", "-").value_or("") == "External") return ok_status();
    out_.push_back({std::string(a.get("Id", "-").value_or("")), std::string(a.get("Type", "-").value_or("")),
                    resolve_part(source_, a.get("Target", "-").value_or(""))});
    return ok_status();
  }
  Status end(XmlName) override { return ok_status(); }
  Status text(std::string_view) override { return ok_status(); }

private:
  std::string_view source_;
  std::vector<Relationship>& out_;
};

}  // namespace

// A leading "/" counts from the package root, otherwise from the source's folder:
// "../docProps/app.xml" seen from "xl/workbook.xml" becomes "docProps/app.xml".
std::string resolve_part(std::string_view source_part, std::string_view target) {
  std::string path;
  if (target.starts_with('/')) {
    target.remove_prefix(1);
  } else {
    std::size_t slash = source_part.rfind('/');
    if (slash != std::string_view::npos) path = std::string(source_part.substr(0, slash + 1));
  }
  path += target;
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string segment = path.substr(start, end - start);
    if (segment == "..") {
      // A ".." at the root is dropped, so the result can't climb out of the package.
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(std::move(segment));
    }
    start = end + 1;
  }
  std::string out;
  for (const auto& s : segments) out += (out.empty() ? "" : "/") + s;
  return out;
}

Result<std::vector<Relationship>> read_relationships(const ZipArchive& zip, std::string_view part,
                                                     ExpansionBudget& budget) {
  std::string rels;
  // The .rels part sits in a _rels folder beside its source: "xl/workbook.xml" has
  // "xl/_rels/workbook.xml.rels".
  std::size_t slash = part.rfind('/');
  if (part.empty())
    rels = "_rels/.rels";
  else if (slash == std::string_view::npos)
    rels = "_rels/" + std::string(part) + ".rels";
  else
    rels = std::string(part.substr(0, slash + 1)) + "_rels/" + std::string(part.substr(slash + 1)) + ".rels";
  std::vector<Relationship> out;
  if (!zip.has(rels)) return out;
  RelationshipsHandler handler(part, out);
  XmlStream xml(rels, handler);
  VELMOR_TRY(zip.stream(rels, budget, [&](std::string_view chunk) { return xml.feed(chunk); }));
  VELMOR_TRY(xml.finish());
  return out;
}

bool relationship_is(const Relationship& relationship, std::string_view kind) {
  std::string_view type = relationship.type;
  // The size test comes first, as it guarantees a character before the suffix to compare with "/".
  // Without that comparison, a type ending in "/dialogsheet" would match the kind "sheet".
  return type.size() > kind.size() && type.ends_with(kind) && type[type.size() - kind.size() - 1] == '/';
}

// Takes the first officeDocument relationship whose target is really in the archive, then the
// usual names. The empty result is no error here: open_workbook finds neither ending in it and
// reports an unknown kind.
Result<std::string> office_document(const ZipArchive& zip, ExpansionBudget& budget) {
  auto rels = read_relationships(zip, "", budget);
  if (!rels.ok()) return std::move(rels).error();
  for (const auto& r : *rels)
    if (relationship_is(r, "officeDocument") && zip.has(r.target)) return r.target;
  for (const char* fallback : {"xl/workbook.xml", "xl/workbook.bin"})
    if (zip.has(fallback)) return std::string(fallback);
  return std::string();
}

}  // namespace velmor::workbook
