#include "ui/dialogs.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDateTime>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QMimeDatabase>
#include <QPushButton>
#include <QStyle>
#include <QTreeView>
#include <algorithm>

#include "ui/application.h"

namespace ui {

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
    // Even an existing file needs a writable folder: the save writes a new file next to
    // it and then puts it in its place. A folder is opened, not saved to.
    const bool readOnly = !file.isDir() && ((file.exists() && !file.isWritable()) ||
                                            (folder.exists() && !folder.isWritable()));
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

void TFileDialog::done(int result) {
  QFileDialog::done(result);
  // The completer answers as the folder's listing arrives, also after the dialog closed:
  // with no prefix left it has nothing to pop up for.
  const auto* name = findChild<QLineEdit*>("fileNameEdit");
  if (QCompleter* completer = name ? name->completer() : nullptr) {
    completer->popup()->hide();
    completer->setCompletionPrefix(QString());
  }
}

void TFileDialog::showEvent(QShowEvent* event) {
  QFileDialog::showEvent(event);
  auto* list = findChild<QTreeView*>("treeView");
  if (!list) return;
  // The widest texts the columns show: sizes up to four digits and two decimals, the
  // type of the listed files or of a folder, and a date in the user's format.
  const QFontMetrics metrics(list->font());
  const auto widest = [&](const QStringList& texts) {
    int width = 0;
    for (const QString& text : texts) width = std::max(width, metrics.horizontalAdvance(text));
    return width;
  };
  QStringList dates;
  for (int month = 1; month <= 12; ++month)
    dates << QLocale::system().toString(QDateTime(QDate(2000, month, 28), QTime(23, 59, 59)),
                                        QLocale::ShortFormat);
  const QMimeDatabase mime;
  const int widths[] = {
      0,  // the name keeps Qt's width
      widest({QLocale::system().formattedDataSize(qint64{1023} * 1024 * 1024 + 1013 * 1024)}),
      widest({mime.mimeTypeForFile("x.RAW", QMimeDatabase::MatchExtension).comment(),
              mime.mimeTypeForName("inode/directory").comment()}),
      widest(dates),
  };
  QHeaderView* header = list->header();
  const int padding =
      4 * list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 8;
  for (int column = 0; column < header->count() && column < 4; ++column) {
    const int needed = std::max(widths[column] + padding, header->sectionSizeHint(column));
    if (header->sectionSize(column) < needed) header->resizeSection(column, needed);
  }
  // Grow the dialog by what the columns lack, room for a scroll bar included.
  const int lacking = header->length() +
                      list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list) -
                      list->viewport()->width();
  if (lacking > 0) resize(width() + lacking, height());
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
  box->setWindowTitle(QString::fromStdString(DialogCaption(type)));
  box->setIcon(type == TMsgDlgType::mtWarning ? QMessageBox::Warning
               : type == TMsgDlgType::mtError ? QMessageBox::Critical
                                              : QMessageBox::Question);
  box->setTextFormat(Qt::PlainText);
  box->setText(QString::fromStdString(text));
  for (TMsgDlgBtn b : kButtonOrder) {
    if (!buttons.Contains(b)) continue;
    // One role for all keeps the buttons in the order added on every desktop's layout.
    QPushButton* button =
        box->addButton(QString::fromStdString(ButtonCaption(b)), QMessageBox::ActionRole);
    button->setProperty(kButtonProperty, static_cast<int>(b));
    if (b == DefaultButton(buttons)) box->setDefaultButton(button);
    if (b == EscapeButton(buttons)) box->setEscapeButton(button);
  }
  return box;
}

std::unique_ptr<QMessageBox> MakeErrorBox(const std::string& text) {
  // The program's error box, captioned with the program's name: a plain "OK" as in every
  // other box, where Qt's standard button would take the desktop's text and icon.
  auto box = MakeMessageBox(text, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
  box->setWindowTitle(kApplicationTitle);
  return box;
}

TMsgDlgBtn TQtDialogs::MessageDlg(const std::string& text, TMsgDlgType type,
                                  TMsgDlgButtons buttons) {
  const auto box = MakeMessageBox(text, type, buttons);
  box->exec();
  // The close button counts as the escape button; Qt reports it as clicked.
  const QAbstractButton* clicked = box->clickedButton();
  return clicked ? static_cast<TMsgDlgBtn>(clicked->property(kButtonProperty).toInt())
                 : EscapeButton(buttons);
}

void TQtDialogs::ShowError(const std::string& text) {
  MakeErrorBox(text)->exec();
}

}  // namespace ui
