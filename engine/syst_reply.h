#pragma once
// The kind of server that the text of a reply to SYST names.
#include <string>

#include "ftpbasics/orvex_kinds.h"

// Reads the reply from its fifth character on (at most 99 characters, the
// code and its blank skipped), in upper case, and looks for the names of
// known systems in a fixed order; the first one found decides. A text that
// names none gives ftpstDefault.
TOrvexServerType ServerTypeFromSystReply(const std::string& Reply);
