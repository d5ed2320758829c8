#pragma once
// Secrets the engine sends (passwords, an account) kept out of what it
// reports: the server may echo one back ("530 Login incorrect for ..."),
// and a log or a status line must not show it.
#include <string>
#include <string_view>
#include <vector>

// What stands for a secret wherever one is shown: 15 asterisks, whatever
// the secret's length, as in a reported PASS line.
inline constexpr std::string_view kSecretMask = "***************";

// A secret shorter than this is not looked for in reported text: one or two
// bytes would turn ordinary letters and digits of every reply into
// asterisks, and the gaps would give the secret away all the same.
inline constexpr std::size_t kMinMaskedSecretLength = 3;

// Text with every occurrence of each secret (kMinMaskedSecretLength bytes
// or more; shorter and empty ones are skipped) replaced by kSecretMask.
// Occurrences are taken from left to right; where two secrets start at the
// same byte the longer one is masked. The bytes are compared as they are:
// a secret holding '*', '.', '\' or the like is plain text here.
std::string MaskedSecrets(std::string_view Text, const std::vector<std::string>& Secrets);
