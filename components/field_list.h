#pragma once
// Texts read as lists of fields split by one separator character ("a;b;c"),
// and string lists of such texts. The list view filters extensions with
// them (";") and the transfer mode is chosen from the ASCII file types
// ("|"). Fields are compared trimmed of characters with codes 0 to 32.
#include <string>
#include <vector>

// Number of separators in Text plus one: the empty text is one empty field.
int FieldCount(const std::string& Text, char Separator);

// Field N of Text, counted from 1, trimmed; empty when N is below 1 or
// above FieldCount.
std::string ExtractField(const std::string& Text, int N, char Separator);

// True when a field of List, or the empty field that always follows the
// last one, equals Value ignoring letter case. The fields are trimmed, Value
// is not; an empty Value is therefore found in every list.
bool FieldInList(const std::string& List, const std::string& Value, char Separator);

// Index of the first line for which FieldInList is true, or -1.
int IndexOfFieldList(const std::vector<std::string>& Lines, const std::string& Value, char Separator);

// Text without its leading and trailing characters of codes 0 to 32.
std::string TrimControlAndBlank(const std::string& Text);
