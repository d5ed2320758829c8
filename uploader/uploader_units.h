#pragma once
// What has to be in place before the uploader's main block runs, and what
// goes at its end: the shared settings of the engine (registered messages,
// ASCII types, the dial-up component), the hidden directory-cache folder,
// the profiles folder name, the favourites list, and the Yes/No message box
// through which the shared settings ask to dial and to hang up.
void UploaderUnitsStartUp();
// The reverse, after the message loop has ended.
void UploaderUnitsShutDown();
