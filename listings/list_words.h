#pragma once
// Word functions of the listing-line parser. Words are separated by blanks
// (code 32 only; a tab is part of a word) and counted from 0. A word counts
// only when a blank follows it, so the last word of a line reads as empty and
// a line that begins with a blank has an empty word 0. All of them run in
// time linear in the length of the text.
#include <array>
#include <string>
#include <string_view>

// Link targets that contain one of these (in small letters) name a file, so a
// link to them is no folder.
inline constexpr std::array<std::string_view, 7> FileLinkPatterns = {".gz",     ".exe",   ".txt", ".tar",
                                                                      "copying", "readme", ".diff"};

// Word N of Text, or the empty text.
std::string ListWord(const std::string& Text, int N);

// The text after word N, without the link part ("-> ..."), trimmed; blanks
// inside the name are kept.
std::string ListNameRest(const std::string& Text, int N);

// The text from the first "->" to the end, untrimmed; empty without "->".
std::string ListLinkPart(const std::string& Text);

// False when LinkText (passed in small letters) contains one of
// FileLinkPatterns.
bool IsFolderLink(const std::string& LinkText);

// Every character of code 32 or lower removed from both ends.
std::string TrimListText(const std::string& Text);

// ASCII letters in small letters; other bytes unchanged.
std::string LowerListText(const std::string& Text);

// ---- Added for the layouts of the less common server kinds ----

// Text with everything up to and including the first occurrence of Word and
// the character after it removed, trimmed. The whole text trimmed when Word
// is empty or does not occur. Linear in the lengths of both texts.
std::string TextAfterWord(const std::string& Text, const std::string& Word);
