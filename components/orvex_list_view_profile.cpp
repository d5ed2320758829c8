// The remote list view's site profile and upload queue: the view hands
// them to its TSiteProfileQueue with its own engine.
#include <QString>
#include <QWidget>

#include "components/orvex_list_view.h"

void TOrvexListView::SetProfile(const std::string& Value) {
  FSiteProfile.Client = Client();
  FSiteProfile.OnProfileRead = [this](plat::TObject*) {
    DefaultDirectory = FSiteProfile.DefaultDirectory;
    FWindowText = FSiteProfile.WindowText;
    if (QWidget* w = Widget()) w->setWindowTitle(QString::fromStdString(FWindowText));
  };
  FSiteProfile.SetProfile(Value);
}

void TOrvexListView::ChooseTransferMode(const std::string& LocalFile) {
  FSiteProfile.Client = Client();
  FSiteProfile.ChooseTransferMode(LocalFile);
}

void TOrvexListView::UploadFiles(const std::vector<std::string>& List) {
  for (const std::string& entry : List) {
    // Each upload serves the loop while it waits: the engine is asked for
    // anew, so one that went away meanwhile is not used.
    FSiteProfile.Client = Client();
    if (FSiteProfile.Client) FSiteProfile.UploadFile(entry);
  }
  Repaint();
}
