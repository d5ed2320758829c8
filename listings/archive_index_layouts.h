#pragma once
// The five layouts of archive index files: how each is recognised and how
// its lines name entries and give their descriptions.
#include "listings/archive_index_lines.h"
#include "listings/archive_index_match.h"

enum class TIndexLayout { Keeper, Column, TwoLine, DosTable, Plain };

// Tested in this order, the first that fits wins:
//   Keeper    2 or more lines; line 0 holds "do not edit by hand!" and, in
//             small letters, "keeper"
//   Column    line 1 is the "Some files may have been added ..." line
//   TwoLine   line 1 is the "** WinSite (tm): ..." line
//   DosTable  line 2 is the "File  Ext  Size  Date  Time  Description" head
//   Plain     every other file
TIndexLayout RecognizeIndexLayout(const TIndexLines& Lines);

// Name and description up to the first blank, a quoted name may hold
// blanks; every line.
void ApplyPlainIndex(const TIndexLines& Lines, TIndexDescriptions& Target);
// After a line of 78 hyphens: "name description", a name ending in "/"
// being a folder.
void ApplyKeeperIndex(const TIndexLines& Lines, TIndexDescriptions& Target);
// From line 9: the name in columns 1 to 13, the description from column 34.
void ApplyColumnIndex(const TIndexLines& Lines, TIndexDescriptions& Target);
// From line 22: a name line (columns 1 to 13) and its description line,
// until a line of 78 asterisks.
void ApplyTwoLineIndex(const TIndexLines& Lines, TIndexDescriptions& Target);
// From line 4: an 8.3 name in columns 1 to 8 and 10 to 12, the description
// from column 41.
void ApplyDosTableIndex(const TIndexLines& Lines, TIndexDescriptions& Target);

void ApplyIndexLayout(TIndexLayout Layout, const TIndexLines& Lines, TIndexDescriptions& Target);
