#include "uploader/overwrite_prompt.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>
#include <memory>

#include "uploader/question_dialog.h"

namespace {

constexpr int kTagOverwrite = 1;
constexpr int kTagResume = 2;
constexpr int kTagCancel = 3;

// The size the prompt was laid out in; a long file name widens it.
constexpr int kPromptWidth = 373;
constexpr int kPromptHeight = 221;

std::string FileNamePart(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

QPushButton* MakeButton(QWidget* parent, const char* caption) {
  auto* button = new QPushButton(QString::fromLatin1(caption), parent);
  button->setFixedSize(75, 25);
  button->setAutoDefault(false);
  return button;
}

}  // namespace

TfrmOverwritePrompt::TfrmOverwritePrompt(QWidget* parent) : plat::TModalDialog(parent) {
  Image1 = SetUpQuestionDialog(*this, "frmOverwritePrompt", "Destination file exists...");

  gbxSelection = new QGroupBox(QStringLiteral("[ File exists on target ]"), this);
  gbxSelection->setObjectName(QStringLiteral("gbxSelection"));
  plat::SetTag(gbxSelection, kTagOverwrite);

  Label1 = new QLabel(QStringLiteral("Please select action:"), gbxSelection);
  Label1->setObjectName(QStringLiteral("Label1"));
  QFont bold = Label1->font();
  bold.setBold(true);
  Label1->setFont(bold);
  Label1->setFixedHeight(19);

  cbxOverwrite = new QRadioButton(QStringLiteral("Overwrite the file."), gbxSelection);
  cbxOverwrite->setObjectName(QStringLiteral("cbxOverwrite"));
  plat::SetTag(cbxOverwrite, kTagOverwrite);
  cbxOverwrite->setChecked(true);
  cbxResume = new QRadioButton(QStringLiteral("Resume a broken file transfer."), gbxSelection);
  cbxResume->setObjectName(QStringLiteral("cbxResume"));
  plat::SetTag(cbxResume, kTagResume);
  cbxCancel = new QRadioButton(QStringLiteral("Cancel the transfer."), gbxSelection);
  cbxCancel->setObjectName(QStringLiteral("cbxCancel"));
  plat::SetTag(cbxCancel, kTagCancel);
  for (QRadioButton* radio : {cbxOverwrite, cbxResume, cbxCancel}) {
    // A radio button "clicks" whenever it becomes the checked one, by mouse
    // or by the arrow keys.
    QObject::connect(radio, &QRadioButton::toggled, this, [this, radio](bool checked) {
      if (checked) cbxOverwriteClick(radio);
    });
  }

  auto* group = new QVBoxLayout(gbxSelection);
  group->addWidget(Label1);
  group->addWidget(cbxOverwrite);
  group->addWidget(cbxResume);
  group->addWidget(cbxCancel);
  group->addStretch();

  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFixedHeight(36);
  BitBtn1 = MakeButton(Panel1, "&All");
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn2 = MakeButton(Panel1, "OK");
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  BitBtn2->setDefault(true);
  BitBtn3 = MakeButton(Panel1, "Cancel");
  BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
  BitBtn4 = MakeButton(Panel1, "Abort");
  BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
  SetButtonResult(BitBtn1, plat::mrAll);
  SetButtonResult(BitBtn2, plat::mrOk);
  SetButtonResult(BitBtn3, plat::mrCancel);  // Escape answers Cancel as well
  SetButtonResult(BitBtn4, plat::mrAbort);
  auto* buttons = new QHBoxLayout(Panel1);
  for (QPushButton* b : {BitBtn1, BitBtn2, BitBtn3, BitBtn4}) buttons->addWidget(b);

  auto* top = new QHBoxLayout;
  top->addWidget(Image1, 0, Qt::AlignTop);
  top->addWidget(gbxSelection, 1);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(top, 1);
  outer->addWidget(Panel1);
  setFixedSize(kPromptWidth, kPromptHeight);
}

void TfrmOverwritePrompt::ShowFileName(const std::string& Name) {
  auto setTexts = [this](const std::string& shown) {
    gbxSelection->setTitle(plat::LiteralCaption("[ " + shown + " exists on target ]"));
    cbxOverwrite->setText(plat::LiteralCaption("Overwrite " + shown));
    cbxResume->setText(plat::LiteralCaption("Resume broken transfer of " + shown));
  };
  // The width the layout asks for with these texts, captions included.
  auto wantedWidth = [this] {
    ensurePolished();
    gbxSelection->layout()->invalidate();
    layout()->invalidate();
    return layout()->sizeHint().width();
  };
  setTexts(Name);
  int wanted = wantedWidth();
  const QScreen* shownOn = screen() ? screen() : QGuiApplication::primaryScreen();
  const int widest = std::max(kPromptWidth, shownOn ? shownOn->availableGeometry().width() * 9 / 10 : 1024);
  if (wanted > widest) {
    const QString full = plat::ToQt(Name);
    const QFontMetrics metrics(cbxResume->font());
    const int room = metrics.horizontalAdvance(full) - (wanted - widest);
    const QString shortened = metrics.elidedText(full, Qt::ElideMiddle, std::max(room, 8 * metrics.averageCharWidth()));
    setTexts(plat::FromQt(shortened));
    for (QWidget* w : std::initializer_list<QWidget*>{gbxSelection, cbxOverwrite, cbxResume}) w->setToolTip(full);
    wanted = wantedWidth();
  }
  setFixedSize(std::clamp(wanted, kPromptWidth, widest), kPromptHeight);
}

void TfrmOverwritePrompt::cbxOverwriteClick(QRadioButton* Sender) {
  plat::SetTag(gbxSelection, plat::Tag(Sender));
}

std::uint8_t OverwriteAnswerFor(int ModalResult, int Tag) {
  switch (ModalResult) {
    case plat::mrAbort:
      return owCancelAll;
    case plat::mrOk:
      return Tag == kTagOverwrite ? owOverwrite : Tag == kTagResume ? owResume : owCancel;
    case plat::mrAll:
      // All with "Cancel the transfer." skips this file only: only Abort
      // cancels them all.
      return Tag == kTagOverwrite ? owOverwriteAll : Tag == kTagResume ? owResumeAll : owCancel;
    default:
      return owCancel;
  }
}

std::uint8_t AskOverwrite(const std::string& FilePath) {
  std::uint8_t result = owCancel;
  auto dialog = std::make_unique<TfrmOverwritePrompt>();
  dialog->ShowFileName(FileNamePart(FilePath));
  int closedWith = dialog->ShowModal();
  result = OverwriteAnswerFor(closedWith, plat::Tag(dialog->gbxSelection));
  return result;
}
