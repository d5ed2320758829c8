#pragma once
// Writing site profile files: the "HostInfo" section that ReadSiteProfile
// reads, with the password scrambled as it unscrambles it. A profile is
// written only when every value reads back exactly as given; the file is
// private to its owner (mode 0600) and appears whole, by a rename.
#include <string>

#include "components/site_profile.h"

// The values a profile file keeps and the uploader uses: Host, Port,
// Username, Password (plain), DefaultDirectory, EIP and ServerType.
// Everything else of TSiteProfile is not written.

// Why the values can't be kept in a profile file, or an empty text when
// they can: a line break or zero byte in a text, a text longer than a
// reader takes, a default folder with blanks at its ends.
std::string SiteProfileValueProblem(const TSiteProfile& Profile);

// The file's text. Values with blanks at their ends, or enclosed in a pair
// of quotes, are written in one more pair of quotes, which the reader
// removes.
std::string SiteProfileText(const TSiteProfile& Profile);

// Writes the profile to Path. An empty answer when it was written, else
// why not (nothing at Path has changed then): a value problem, a path with
// a control character, an existing file without Replace, a file that
// can't be written, or a value that would read back otherwise.
std::string WriteSiteProfile(const std::string& Path, const TSiteProfile& Profile, bool Replace);
