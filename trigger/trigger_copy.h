#pragma once
// Trigger copies: the trigger program with the path of one site profile in
// its profile field. The field is found in the program file by the bytes
// it is built with (a marker word of all bits set, the length word 200,
// "[Profile]" and blanks up to 200 characters, a zero byte), which stand
// exactly once in the trigger; its 200 characters become the path, padded
// with blanks.
#include <cstddef>
#include <cstdint>
#include <string>

// The trigger is a small program; a larger file named as the trigger is
// not it and is not read.
inline constexpr std::int64_t kMaxTriggerProgramBytes = std::int64_t{64} << 20;

// Why the trigger could not pass Path on as given, or an empty text when
// it can: an empty path, one of more than 200 bytes, one holding a double
// quote or a control character, one beginning or ending with a blank (the
// trigger trims its field).
std::string ProfileFieldProblem(const std::string& Path);

// Where the field's 200 characters begin in a program image of the
// trigger; std::string::npos when the image holds no field that was never
// filled in, or more than one.
std::size_t FindProfileField(const std::string& Image);

// Writes the copy of the trigger program Trigger to Copy (mode 0755, whole,
// by a rename) with ProfilePath in its field. An empty answer when it was
// written, else why not (Copy is then as it was).
std::string MakeTriggerCopy(const std::string& Trigger, const std::string& Copy, const std::string& ProfilePath);
