#include "ui/dialogs.h"

#include <QFileInfo>
#include <QPushButton>

#include "ui/application.h"

namespace ui {

using platform::TMsgDlgBtn;
using platform::TMsgDlgButtons;
using platform::TMsgDlgType;

TFileDialog::TFileDialog(QWidget* parent, AcceptMode mode) : QFileDialog(parent) {
  // Qt's own dialog on every desktop: it matches the filter in any letter case (users'
  // files are often ".raw") and shows the filter's description alone.
  setOption(DontUseNativeDialog);
  setOption(HideNameFilterDetails);
  setNameFilter("Norvane Visual RAW file (*.RAW)");
  setDefaultSuffix("RAW");
  setAcceptMode(mode);
  setFileMode(mode == AcceptOpen ? ExistingFile : AnyFile);
}

void TFileDialog::accept() {
  if (acceptMode() == AcceptSave) {
    const QString path = selectedFiles().value(0);
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    const bool readOnly = file.exists() ? !file.isDir() && !file.isWritable()
                                        : folder.exists() && !folder.isWritable();
    if (!path.isEmpty() && readOnly) {
      QMessageBox::warning(this, windowTitle(),
                           QString("%1\nThis file or its folder is read-only.\n"
                                   "Try again with a different file name.")
                               .arg(path));
      return;
    }
  }
  QFileDialog::accept();
}

bool TQtDialogs::Execute(TFileDialog& dialog) {
  if (!dialog.FileName.empty())
    dialog.selectFile(QFile::decodeName(QByteArray::fromStdString(dialog.FileName)));
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return false;
  dialog.FileName = QFile::encodeName(files.first()).toStdString();
  return true;
}

std::unique_ptr<QMessageBox> MakeMessageBox(const std::string& text, TMsgDlgType type,
                                            TMsgDlgButtons buttons) {
  auto box = std::make_unique<QMessageBox>();
  box->setWindowTitle(QString::fromStdString(platform::DialogCaption(type)));
  box->setIcon(type == TMsgDlgType::mtWarning ? QMessageBox::Warning
               : type == TMsgDlgType::mtError ? QMessageBox::Critical
                                              : QMessageBox::Question);
  box->setTextFormat(Qt::PlainText);
  box->setText(QString::fromStdString(text));
  for (TMsgDlgBtn b : platform::kButtonOrder) {
    if (!buttons.Contains(b)) continue;
    // One role for all keeps the buttons in the order added on every desktop's layout.
    QPushButton* button =
        box->addButton(QString::fromStdString(platform::ButtonCaption(b)), QMessageBox::ActionRole);
    button->setProperty(kButtonProperty, static_cast<int>(b));
    if (b == platform::DefaultButton(buttons)) box->setDefaultButton(button);
    if (b == platform::EscapeButton(buttons)) box->setEscapeButton(button);
  }
  return box;
}

std::unique_ptr<QMessageBox> MakeErrorBox(const std::string& text) {
  auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, kApplicationTitle,
                                           QString::fromStdString(text), QMessageBox::Ok);
  box->setTextFormat(Qt::PlainText);
  return box;
}

TMsgDlgBtn TQtDialogs::MessageDlg(const std::string& text, TMsgDlgType type,
                                  TMsgDlgButtons buttons) {
  const auto box = MakeMessageBox(text, type, buttons);
  box->exec();
  // The close button counts as the escape button; Qt reports it as clicked.
  const QAbstractButton* clicked = box->clickedButton();
  return clicked ? static_cast<TMsgDlgBtn>(clicked->property(kButtonProperty).toInt())
                 : platform::EscapeButton(buttons);
}

void TQtDialogs::ShowError(const std::string& text) {
  MakeErrorBox(text)->exec();
}

}  // namespace ui
