#pragma once
// What a text typed into a filter cell of the grid asks of its column:
//   text          the value contains the text (folded: letter case, full-width and half-width forms)
//   "text"        the same, for a text that would otherwise read as one of the forms below
//   =x  >x  <x  >=x  <=x   compared with x, read as the field reads a typed value
//   NULL  NOT NULL         no value / any value
// A BLOB or long-text column compares its size (>10MB, <=500KB, =0; B, KB, MB, GB count 1024s);
// a BLOB column takes no text to contain.

#include <string>

#include "platform/data/DB.h"
#include "platform/data/drivers/RowView.h"

namespace data {

// The condition `text` (ANSI code page, not empty) sets on `field`; throws EConvertError saying
// in Japanese what could not be read.
ColumnFilter ParseFilter(const TField& field, const std::string& text);

}  // namespace data
