#include "listings/archive_index.h"

#include "listings/archive_index_layouts.h"
#include "platform/input_file.h"

bool LoadIndexFileText(const std::string& FileName, std::string& Text, std::int64_t MaxSize) {
  std::string().swap(Text);
  if (FileName.empty() || MaxSize < 0) return false;
  plat::InputFileRead read = plat::ReadInputFile(FileName, MaxSize);
  if (!read.Ok()) return false;
  Text = std::move(read.Text);
  return true;
}

bool ReadIndexText(std::string Text, TOrvexFileInfoList& Folders, TOrvexFileInfoList& Files) {
  try {
    const TIndexLines lines(std::move(Text));
    TIndexDescriptions found(Folders, Files);
    ApplyIndexLayout(RecognizeIndexLayout(lines), lines, found);
    found.Commit();
    return true;
  } catch (...) {
    // Nothing is committed before the whole file has been applied.
    return false;
  }
}

bool ReadIndexFile(const std::string& FileName, TOrvexFileInfoList& Folders, TOrvexFileInfoList& Files) {
  std::string text;
  if (!LoadIndexFileText(FileName, text)) return false;
  return ReadIndexText(std::move(text), Folders, Files);
}
