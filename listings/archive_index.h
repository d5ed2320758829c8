#pragma once
// Descriptions for folder entries from an archive index file: the text file
// many FTP archives keep in each folder, one or two lines per entry, in one
// of five known layouts (archive_index_layouts.h). The engine reads it when
// an index-file operation completes.
#include <cstdint>
#include <string>

#include "listings/file_info_list.h"

// Larger files are not index files of one folder; they are refused rather
// than read in part.
inline constexpr std::int64_t MaxIndexFileSize = 8 * 1024 * 1024;

// Reads FileName, recognises its layout and gives every entry of Folders
// and Files the description the file holds for its name (matched without
// regard to letter case), every other entry the empty description. Only
// the description column changes. True when the file was read, whether or
// not a name matched. False when it could not be read (missing, not a
// plain file, larger than MaxIndexFileSize, a read error): both lists are
// then left exactly as they were. Never raises and reports nothing.
bool ReadIndexFile(const std::string& FileName, TOrvexFileInfoList& Folders, TOrvexFileInfoList& Files);

// The same for an index file's text already in memory.
bool ReadIndexText(std::string Text, TOrvexFileInfoList& Folders, TOrvexFileInfoList& Files);

// The whole of the plain file FileName into Text. False, with Text empty,
// when it cannot be opened, is no plain file (a pipe planted under the name
// cannot hold the caller), holds more than MaxSize bytes or fails to read.
bool LoadIndexFileText(const std::string& FileName, std::string& Text, std::int64_t MaxSize = MaxIndexFileSize);
