// The engine's side of index files: when an index-file operation completes,
// the lifecycle hands the local copy of the file and the public lists to
// the reader of listings/archive_index.h.
#include "engine/orvex.h"
#include "listings/archive_index.h"

void TOrvex::InstallIndexFileStep() {
  ReadIndexFileStep = [](const std::string& IndexFile, TOrvexFileInfoList& Folders, TOrvexFileInfoList& Files) {
    return ReadIndexFile(IndexFile, Folders, Files);
  };
}
