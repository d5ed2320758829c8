// The upload queue of the site profile: one file after the other into the
// engine's current remote folder.
#include "components/site_profile.h"
#include "engine/shared_settings.h"

void TSiteProfileQueue::UploadFile(const std::string& LocalFile) {
  if (!Client) return;
  ChooseTransferMode(LocalFile);
  // The bare name: the file lands in the current remote folder, whatever
  // folders the local path names.
  const std::string remote = AdjustNameCase(LocalFileNamePart(LocalFile), false);
  Client->Upload(LocalFile, remote);
}

void TSiteProfileQueue::UploadFiles(const std::vector<std::string>& List) {
  for (const std::string& entry : List) UploadFile(entry);
  if (OnUploadsDone) OnUploadsDone(this);
}
