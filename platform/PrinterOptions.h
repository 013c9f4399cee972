#pragma once
// The printer defaults the print system keeps per user in its lpoptions files, as far as this
// program reads and writes them: the default paper. For platform/ only.
#include <string>

// The user's own default paper of the printer (named in UTF-8); empty when none is set.
std::string UserMediaOf(const std::string& utf8Name);

// Makes the paper the user's default of the printer, keeping every other default in the file; a
// file that holds it already is left as it is. Writers in other processes take turns on the file.
// False, with the reason set for GetLastPrintError, when the file cannot be read or written.
bool StoreUserMedia(const std::string& utf8Name, const std::string& media);
