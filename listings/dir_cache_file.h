#pragma once
// The text format of a directory-cache file, and its safe writing.
//
//   line 1:  N, the number of entries, in decimal
//   then N groups of six lines: name, attributes, date, size, link,
//   description
//
// Every line ends with CR LF; nothing is escaped, so a text holding a line
// break cannot be stored.
#include <iosfwd>
#include <string>

#include "listings/file_info_list.h"

// The whole file as the writer lays it out.
std::string FormatDirCacheText(const TOrvexFileInfoList& List);

// False when an entry holds CR or LF in one of its texts: its lines would
// shift every later entry when the file is read back.
bool CanStoreInDirCache(const TOrvexFileInfoList& List);

// Reads the format from In into List (cleared first). False when the first
// line holds no count or the file ends before the groups it announces are
// complete, or when a name holds a NUL or a CR (which no listing gives);
// List then keeps the complete entries read before. The count is not
// trusted: no more entries are made than the file holds.
bool ReadDirCacheText(std::istream& In, TOrvexFileInfoList& List);

// Writes Text as the file FileName: into a new temporary file beside it,
// which then replaces FileName in one step. A link at either name is never
// followed (a link at FileName is itself replaced). False on any failure;
// an earlier file of that name is then left as it was and no temporary
// file remains.
bool ReplaceFileAtomically(const std::string& FileName, const std::string& Text);
