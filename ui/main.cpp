#include "ui/main.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>
#include <memory>

#include "pictures/image_files.h"
#include "platform/errors.h"
#include "platform/raw_files.h"
#include "ui/application.h"

namespace ui {

using platform::TBitmap;
using platform::TMsgDlgBtn;
using platform::TMsgDlgType;

TForm1* Form1 = nullptr;

namespace {

// The stored window is 336 x 420 with a frame of 4-pixel borders and a 19-pixel caption;
// Qt sizes the client area and the window manager adds its own frame.
constexpr int kClientWidth = 336 - 2 * 4;
constexpr int kClientHeight = 420 - 2 * 4 - 19;

QPushButton* MakeButton(QWidget* parent, const char* caption, int left, int top) {
  auto* button = new QPushButton(caption, parent);
  button->setGeometry(left, top, 75, 25);
  // Enter presses the focused button, as Space does. Outside a dialog no button is ever
  // the default one: Enter does nothing while no button has the focus, and none is drawn
  // as the default.
  button->setAutoDefault(true);
  button->setDefault(false);
  return button;
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QScrollArea(parent) {
  setWindowTitle("Pallarizer V1.01");
  setWindowIcon(QIcon(":/pallarizer.svg"));
  QFont font("MS Sans Serif");
  font.setPointSize(8);
  font.setStyleHint(QFont::SansSerif);  // the nearest sans font where it is missing
  setFont(font);
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);

  // The controls keep their places on a client of fixed size; the scroll area shows
  // scroll bars only when the window is smaller than that.
  auto* client = new QWidget;
  Image = new TImage(client);
  Image->setGeometry(8, 40, 313, 305);
  Button1 = MakeButton(client, "Load RAW", 8, 8);
  BitBtn1 = MakeButton(client, "&Copy", 8, 352);
  BitBtn2 = MakeButton(client, "&Paste", 248, 352);
  Button2 = MakeButton(client, "Save RAW", 248, 8);
  const QRect covered = client->childrenRect();
  client->resize(covered.right() + 1, covered.bottom() + 1);
  setWidget(client);
  // The desktop's button face, behind the controls and beyond them.
  for (QWidget* w : {static_cast<QWidget*>(this), viewport(), client}) {
    w->setBackgroundRole(QPalette::Button);
    w->setAutoFillBackground(true);
  }

  OpenDialog1 = new TFileDialog(this, QFileDialog::AcceptOpen);
  SaveDialog1 = new TFileDialog(this, QFileDialog::AcceptSave);

  setTabOrder(Button1, Button2);
  setTabOrder(Button2, BitBtn1);
  setTabOrder(BitBtn1, BitBtn2);
  Button1->setFocus();

  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
  connect(BitBtn2, &QPushButton::clicked, this, &TForm1::BitBtn2Click);
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);

  move(314, 466);
  resize(kClientWidth, kClientHeight);
}

// Load RAW.
void TForm1::Button1Click() {
  Application->RunCommand([this] {
    if (!Application->Dialogs().Execute(*OpenDialog1)) return;
    const std::unique_ptr<TBitmap> bitmap = platform::LoadRaw(OpenDialog1->FileName, *Application);
    if (bitmap) Image->Assign(std::move(*bitmap));  // else the loader has shown why it refused
  });
}

// Save RAW: census, judgement, save dialog, palette, layout question, file.
void TForm1::Button2Click() {
  Application->RunCommand([this] {
    const TBitmap& bitmap = Image->Bitmap();
    if (!bitmap.HasPixels()) {
      Application->MessageDlg(kNoPictureText, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
      return;
    }
    pz::TCensus census = platform::CollectColors(bitmap, *Application);
    if (!platform::CheckColorCount(census.colors.size(), *Application)) return;
    if (!Application->Dialogs().Execute(*SaveDialog1)) return;
    platform::BuildPalette(census.colors);
    const TMsgDlgBtn answer =
        Application->MessageDlg(kLayoutQuestion, TMsgDlgType::mtConfirmation,
                                {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel});
    if (answer != TMsgDlgBtn::mbYes && answer != TMsgDlgBtn::mbNo) return;
    platform::SaveRaw(SaveDialog1->FileName, bitmap, census.colors,
                      answer == TMsgDlgBtn::mbYes ? pz::rlRLE : pz::rlPacked);
  });
}

// Copy: an empty picture leaves the clipboard emptied.
void TForm1::BitBtn1Click() {
  Application->RunCommand([this] {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (Image->Bitmap().HasPixels())
      clipboard->setImage(pictures::ToQImage(Image->Bitmap()));
    else
      clipboard->clear();
  });
}

// Paste: any image another program put on the clipboard.
void TForm1::BitBtn2Click() {
  Application->RunCommand([this] {
    const QImage image = pictures::ClipboardImage();
    if (image.isNull()) throw platform::EInvalidGraphic();
    Image->Assign(pictures::FromQImage(image));
  });
}

}  // namespace ui
