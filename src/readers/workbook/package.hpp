#pragma once
// Office Open XML packages (xlsx, xlsm, xlsb): relationships between parts and the paths they name.

#include <string>
#include <string_view>
#include <vector>

#include "readers/workbook/budget.hpp"
#include "readers/workbook/zip_archive.hpp"
#include "util/error.hpp"

namespace velmor::workbook {

struct Relationship {
  std::string id;
  std::string type;    // the full type URI; compare its last segment
  std::string target;  // resolved to a part name (no leading "/")
};

// The relationships of `part` ("" for the package itself), from its .rels part; none when it has no such part.
Result<std::vector<Relationship>> read_relationships(const ZipArchive& zip, std::string_view part,
                                                     ExpansionBudget& budget);

// Whether a relationship type URI ends in "/" followed by `kind` (as "worksheet" or "sharedStrings").
bool relationship_is(const Relationship& relationship, std::string_view kind);

// A relationship target taken relative to the folder of `source_part`, "." and ".." resolved.
std::string resolve_part(std::string_view source_part, std::string_view target);

// The main part of the package (xl/workbook.xml or xl/workbook.bin as a rule), or "" when none is named.
Result<std::string> office_document(const ZipArchive& zip, ExpansionBudget& budget);

}  // namespace velmor::workbook
