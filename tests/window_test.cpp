// The window on Qt's offscreen platform. ScriptedDialogs answers the file dialogs and
// message boxes and records every one in order, so no modal loop runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCompleter>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QImageWriter>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core/census.h"
#include "pictures/image_files.h"
#include "platform/errors.h"
#include "platform/raw_files.h"
#include "tests/support.h"
#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/main.h"

namespace {

namespace fs = std::filesystem;
using platform::TBitmap;
using platform::TColor;
using testing_support::Bytes;
using testing_support::Le32;
using testing_support::MakeBitmap;
using testing_support::Raw;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
using ui::TMsgDlgBtn;
using ui::TMsgDlgButtons;
using ui::TMsgDlgType;
using Steps = std::vector<std::string>;

constexpr TMsgDlgBtn mbYes = TMsgDlgBtn::mbYes;
constexpr TMsgDlgBtn mbNo = TMsgDlgBtn::mbNo;
constexpr TMsgDlgBtn mbOK = TMsgDlgBtn::mbOK;
constexpr TMsgDlgBtn mbCancel = TMsgDlgBtn::mbCancel;

// Spelled the way MessageDlg below builds a step, caption, colon and text, since the tests compare
// whole strings.
const std::string kLayoutStep = std::string("Confirm: ") + ui::kLayoutQuestion;

// Answers from queues and keeps a log. A call first records what it was given and the cursor at
// that moment, then takes its answer. Nothing here clears the logs: a test that compares them case
// by case does so itself.
class ScriptedDialogs : public ui::TDialogs {
 public:
  // Each file dialog confirms the next name; an empty name, or none left, cancels it.
  std::deque<std::string> fileNames;
  // Each box is closed with the next button; none left: its default button.
  std::deque<TMsgDlgBtn> answers;
  // Runs inside every file dialog, as a click let through while it is open would.
  std::function<void()> duringFileDialog;

  Steps steps;  // "open dialog", "Warning: <text>", "error display: <text>"
  std::vector<Qt::CursorShape> cursors;  // the cursor over each dialog and box
  std::vector<std::string> offered;      // the path each file dialog offered pre-filled
  std::vector<TMsgDlgButtons> boxButtons;

  bool Execute(ui::TFileDialog& dialog) override {
    steps.push_back(dialog.acceptMode() == QFileDialog::AcceptOpen ? "open dialog" : "save dialog");
    Look();
    offered.push_back(dialog.FileName);
    // The hook runs after the offered path is logged and before the queue is read, so it can look
    // at the program's state and still change the answer to come.
    if (duringFileDialog) duringFileDialog();
    if (fileNames.empty()) return false;
    const std::string name = fileNames.front();
    fileNames.pop_front();
    // An empty name has already left the queue, so it uses up one dialog, and FileName keeps its
    // value as after a real cancel.
    if (name.empty()) return false;
    dialog.FileName = name;
    return true;
  }
  TMsgDlgBtn MessageDlg(const std::string& text, TMsgDlgType type,
                        TMsgDlgButtons buttons) override {
    steps.push_back(ui::DialogCaption(type) + ": " + text);
    Look();
    boxButtons.push_back(buttons);
    // With {mbYes, mbNo, mbCancel} the default is mbYes, so a layout question without a scripted
    // answer leads to an RLE file.
    if (answers.empty()) return ui::DefaultButton(buttons);
    const TMsgDlgBtn answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void ShowError(const std::string& text) override {
    steps.push_back("error display: " + text);
    Look();
  }

 private:
  void Look() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    cursors.push_back(cursor ? cursor->shape() : Qt::BitmapCursor);  // none: the widgets' own
  }
};

// Pumps events until done() holds; false after five seconds.
bool WaitUntil(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  // The condition is tested before the clock, so one that holds already needs no event. Each pass
  // handles events for at most 20 ms, which keeps the deadline in sight even when events keep
  // coming.
  while (!done()) {
    if (timer.hasExpired(5000)) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

constexpr TColor K = 0x000000;
constexpr TColor W = 0xFFFFFF;
// Red sits in the lowest byte and blue in the highest of the three, the reverse of Qt's QRgb:
// 0x302010 is red 0x10, green 0x20, blue 0x30.
constexpr TColor R = 0x0000FF;
constexpr TColor G = 0x00FF00;
constexpr TColor B = 0xFF0000;

// A picture that is already in the view, to show that failures leave it there.
const TBitmap kEarlier = MakeBitmap(2, {R, G});

// Builds a fresh window for each test and makes its application the one that ui::Application
// points to. The member order matters: application is given dialogs and so is declared after it,
// and form is destroyed before both. The clipboard belongs to the whole process, so it is emptied
// here; otherwise a picture copied by one test would reach the next one's Paste.
class WindowTest : public ::testing::Test {
 protected:
  WindowTest() {
    ui::Application = &application;
    application.SetMainForm(&form);
    QGuiApplication::clipboard()->clear();
  }
  ~WindowTest() override { ui::Application = nullptr; }

  const TBitmap& View() const { return form.Image->Bitmap(); }

  ScriptedDialogs dialogs;
  ui::TApplication application{dialogs};
  ui::TForm1 form;
  TempDir dir;
};

// --- The window as it opens ---

TEST_F(WindowTest, OpensWithItsCaptionAnEmptyViewAndTheFocusOnLoadRaw) {
  EXPECT_EQ(form.windowTitle(), "Pallarizer V1.01");
  EXPECT_EQ(form.pos(), QPoint(314, 466));
  EXPECT_FALSE(View().HasPixels());
  EXPECT_EQ(form.focusWidget(), form.Button1);
  EXPECT_EQ(form.Image->focusPolicy(), Qt::NoFocus);
  // A default button would answer Enter from elsewhere in the window, while here Enter belongs to
  // the button with the focus.
  for (QPushButton* b : {form.Button1, form.Button2, form.BitBtn1, form.BitBtn2})
    EXPECT_FALSE(b->isDefault()) << b->text().toStdString();
}

TEST_F(WindowTest, ItsIconIsTheProgramsOwnAndSoIsEveryBoxs) {
  const auto box = ui::MakeErrorBox("Some text");
  for (const QWidget* w : {static_cast<QWidget*>(&form), static_cast<QWidget*>(box.get())}) {
    // The four grey levels in the icon's four squares.
    const QImage icon = w->windowIcon().pixmap(64, 64).toImage();
    ASSERT_EQ(icon.size(), QSize(64, 64));
    EXPECT_EQ(icon.pixel(20, 20), qRgb(0x00, 0x00, 0x00));
    EXPECT_EQ(icon.pixel(44, 20), qRgb(0x53, 0x53, 0x53));
    EXPECT_EQ(icon.pixel(20, 44), qRgb(0xA6, 0xA6, 0xA6));
  }
}

TEST(Placement, TheStoredPlaceUnlessTheFrameWouldCrossTheFreeAreasEdge) {
  struct Case {
    QRect available;
    QPoint place;
  };
  const QRect stored(314, 466, 336, 420);
  // The stored window is 336 x 420, so its furthest top left corner is the area's far edge less
  // that size: 768 - 420 = 348, 640 - 336 = 304 and 512 - 420 = 92. When that falls before the
  // near edge, the near edge wins: 300 - 420 = -120 becomes 0, and on the second screen 314
  // becomes 1280. The area's own offset counts too: 30 + 700 - 420 = 310.
  for (const Case& c : {
           Case{{0, 0, 1280, 1024}, {314, 466}},    // fits: stays
           Case{{0, 0, 1366, 768}, {314, 348}},     // up, just enough
           Case{{0, 0, 640, 512}, {304, 92}},       // 1280 x 1024 at scale 2: up and left
           Case{{0, 0, 500, 300}, {164, 0}},        // lower than the window: its top edge
           Case{{60, 30, 1220, 700}, {314, 310}},   // panels on the left and at the top
           Case{{1280, 0, 800, 600}, {1280, 180}},  // a second screen to the right
       }) {
    EXPECT_EQ(ui::PlaceWithin(stored, c.available), c.place)
        << c.available.width() << "x" << c.available.height();
  }
}

TEST_F(WindowTest, EveryButtonsTextFitsTheButton) {
  form.show();
  for (QPushButton* b : {form.Button1, form.Button2, form.BitBtn1, form.BitBtn2}) {
    QStyleOptionButton option;
    // The option is filled as the button would fill it for painting; the auto-default flag is part
    // of that, because styles may set aside room for a default frame and leave less for the text.
    option.initFrom(b);
    option.text = b->text();
    option.features =
        b->autoDefault() ? QStyleOptionButton::AutoDefaultButton : QStyleOptionButton::None;
    const QRect room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b);
    // With TextShowMnemonic the ampersand of "&Copy" takes no width, as it is drawn as an
    // underline.
    const QSize text = b->fontMetrics().size(Qt::TextShowMnemonic, b->text());
    EXPECT_LE(text.width(), room.width()) << b->text().toStdString();
    EXPECT_LE(text.height(), room.height()) << b->text().toStdString();
  }
}

TEST_F(WindowTest, ControlsStandWhereTheyAreStored) {
  struct Place {
    QWidget* control;
    QRect rect;
    QString caption;
  };
  for (const Place& p :
       {Place{form.Image, {8, 40, 313, 305}, ""}, Place{form.Button1, {8, 8, 75, 25}, "Load RAW"},
        Place{form.BitBtn1, {8, 352, 75, 25}, "&Copy"},
        Place{form.BitBtn2, {248, 352, 75, 25}, "&Paste"},
        Place{form.Button2, {248, 8, 75, 25}, "Save RAW"}}) {
    EXPECT_EQ(p.control->geometry(), p.rect) << p.caption.toStdString();
    if (auto* button = qobject_cast<QPushButton*>(p.control)) {
      EXPECT_EQ(button->text(), p.caption);
    }
  }
}

TEST_F(WindowTest, TabRunsLoadSaveCopyPaste) {
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  std::vector<QWidget*> order{QApplication::focusWidget()};
  // Four presses for four buttons: the last one has to wrap round to Load RAW. The view takes no
  // focus, so it is not a stop.
  for (int i = 0; i < 4; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order.push_back(QApplication::focusWidget());
  }
  EXPECT_EQ(order, (std::vector<QWidget*>{form.Button1, form.Button2, form.BitBtn1, form.BitBtn2,
                                          form.Button1}));
}

TEST_F(WindowTest, ResizingMovesNothingAndASmallWindowScrolls) {
  const QRect image = form.Image->geometry();
  const QRect paste = form.BitBtn2->geometry();
  form.show();
  EXPECT_FALSE(form.horizontalScrollBar()->isVisible());
  EXPECT_FALSE(form.verticalScrollBar()->isVisible());

  form.resize(200, 150);
  ASSERT_TRUE(WaitUntil([&] { return form.verticalScrollBar()->isVisible(); }));
  EXPECT_TRUE(form.horizontalScrollBar()->isVisible());
  form.horizontalScrollBar()->setValue(form.horizontalScrollBar()->maximum());
  form.verticalScrollBar()->setValue(form.verticalScrollBar()->maximum());
  // Scrolled to the end, the far corner of "&Paste" is inside the window.
  const QPoint corner = form.BitBtn2->mapTo(&form, QPoint(74, 24));
  EXPECT_TRUE(form.viewport()->geometry().contains(corner));

  // The positions are relative to the scrolled inner widget, so neither the earlier scrolling nor
  // the larger window may change them.
  form.resize(900, 900);
  EXPECT_EQ(form.Image->geometry(), image);
  EXPECT_EQ(form.BitBtn2->geometry(), paste);
}

TEST_F(WindowTest, TheViewStretchesEveryPictureOverItsWholeAreaInCrispBlocks) {
  // Two pixels side by side become two blocks of about 156 x 305.
  form.Image->Assign(MakeBitmap(2, {K, W}));
  QImage shown = form.Image->grab().toImage();
  ASSERT_EQ(shown.size(), QSize(313, 305));
  // The border between the blocks falls at 313 / 2 = 156.5, so the samples at x = 150 and x = 160
  // keep clear of it on either side.
  for (const QPoint p : {QPoint(0, 0), QPoint(150, 304)}) EXPECT_EQ(shown.pixel(p), qRgb(0, 0, 0));
  for (const QPoint p : {QPoint(160, 0), QPoint(312, 304)})
    EXPECT_EQ(shown.pixel(p), qRgb(255, 255, 255));

  // 200 x 50 fills 313 x 305 too: its corner pixels land in the view's corners.
  TBitmap wide = MakeBitmap(200, std::vector<TColor>(200 * 50, W));
  // Each pixel of the 200 x 50 picture covers about 1.6 columns and 6.1 rows, so a single coloured
  // corner pixel shows. Had the proportions been kept, the picture would be about 78 rows high and
  // would miss the view's corners.
  wide.SetPixel(0, 0, R);
  wide.SetPixel(199, 49, B);
  form.Image->Assign(wide);
  shown = form.Image->grab().toImage();
  EXPECT_EQ(shown.pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(shown.pixel(312, 304), qRgb(0, 0, 255));
  EXPECT_EQ(shown.pixel(156, 152), qRgb(255, 255, 255));
}

TEST_F(WindowTest, AnEmptyViewShowsAThinFrameWhereThePictureGoes) {
  // Colours no picture here has.
  QPalette palette = form.palette();
  palette.setColor(QPalette::Button, QColor(0x12, 0x34, 0x56));
  palette.setColor(QPalette::Dark, QColor(0x65, 0x43, 0x21));
  form.setPalette(palette);
  const QRgb background = qRgb(0x12, 0x34, 0x56);
  const QRgb frame = qRgb(0x65, 0x43, 0x21);
  for (const TBitmap& picture : {TBitmap{}, kEarlier, TBitmap{}}) {
    form.Image->Assign(picture);
    // Grabbed from the parent, so that the places the view leaves unpainted show the parent's
    // background.
    const QImage shown = form.widget()->grab(form.Image->geometry()).toImage();
    const bool empty = !picture.HasPixels();
    for (const QPoint p : {QPoint(0, 0), QPoint(156, 0), QPoint(312, 304), QPoint(0, 200)})
      EXPECT_EQ(shown.pixel(p) == frame, empty) << picture.Width();
    // One step in from the edge, so the frame may be just one pixel thick: at (0, 0) it is there,
    // at (1, 1) the background is.
    for (const QPoint p : {QPoint(1, 1), QPoint(156, 152), QPoint(311, 303)})
      EXPECT_EQ(shown.pixel(p) == background, empty) << picture.Width();
  }
}

TEST_F(WindowTest, TheFocusedButtonCarriesARingInTheHighlightColour) {
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  const QRgb highlight = form.palette().color(QPalette::Highlight).rgb();
  const auto ringPixels = [&](QPushButton* b) {
    // In this format pixel() gives an opaque value, as rgb() does for the highlight, so the two
    // compare equal when the colours do.
    const QImage shown = b->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) count += shown.pixel(x, y) == highlight;
    return count;
  };
  // A ring two pixels wide along the edge of a 75 x 25 button has 75 * 25 - 71 * 21 = 384 pixels;
  // the floor of 300 leaves room for one drawn a little further in. There is no such slack for the
  // button without the focus: one highlighted pixel fails.
  for (QPushButton* b : {form.Button1, form.Button2, form.BitBtn1, form.BitBtn2}) {
    b->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return b->hasFocus(); }));
    // Two pixels wide around the caption: hundreds of pixels, where unfocused has none.
    EXPECT_GE(ringPixels(b), 300) << b->text().toStdString();
    QPushButton* other = b == form.Button1 ? form.Button2 : form.Button1;
    EXPECT_EQ(ringPixels(other), 0) << other->text().toStdString();
  }
}

// What a screen reader is told (the end-to-end test hears the changes announced).
TEST_F(WindowTest, AScreenReaderFindsAWindowWithTheControlsInTabOrderAndThePicturesSize) {
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->role(), QAccessible::Window);
  EXPECT_EQ(window->text(QAccessible::Name), "Pallarizer V1.01");
  ASSERT_EQ(window->childCount(), 1);
  QAccessibleInterface* controls = window->child(0);
  EXPECT_EQ(controls->parent(), window);
  struct Control {
    QAccessible::Role role;
    QString name;
  };
  // The order is the tab order with the picture between the top and the bottom row. The names come
  // without the ampersand that the button texts "&Copy" and "&Paste" carry.
  const std::vector<Control> expected{{QAccessible::Button, "Load RAW"},
                                      {QAccessible::Button, "Save RAW"},
                                      {QAccessible::Graphic, "No picture"},
                                      {QAccessible::Button, "Copy"},
                                      {QAccessible::Button, "Paste"}};
  ASSERT_EQ(controls->childCount(), int(expected.size()));
  // The tree is walked downwards by child and back by indexOfChild and parent, since a screen
  // reader moves both ways and the answers must agree.
  for (int i = 0; i < controls->childCount(); ++i) {
    QAccessibleInterface* child = controls->child(i);
    EXPECT_EQ(child->role(), expected[std::size_t(i)].role) << i;
    EXPECT_EQ(child->text(QAccessible::Name), expected[std::size_t(i)].name) << i;
    EXPECT_EQ(controls->indexOfChild(child), i);
    EXPECT_EQ(child->parent(), controls) << i;
  }

  // The picture's size, told as it changes.
  form.Image->Assign(MakeBitmap(200, std::vector<TColor>(200 * 50, W)));
  QAccessibleInterface* view = QAccessible::queryAccessibleInterface(form.Image);
  EXPECT_EQ(view->text(QAccessible::Name), "Picture, 200 x 50 pixels");
  EXPECT_EQ(view->text(QAccessible::Description), "Picture, 200 x 50 pixels");
  form.Image->Assign(TBitmap{});
  EXPECT_EQ(view->text(QAccessible::Name), "No picture");
}

// --- Load RAW ---

TEST_F(WindowTest, LoadShowsTheDecodedPictureOfEitherLayout) {
  // Both files hold level 3 and then level 1. The packed one keeps two pixels in a byte, low half
  // first: 0x13 is 3, then 1. In the RLE one a byte is run length times four plus level: 0x07 = 1
  // * 4 + 3 and 0x05 = 1 * 4 + 1. Its Le32(4) leads from the table entry at byte 8 to the row's
  // data at byte 12.
  for (const Bytes& file : {Raw({Le32(2), Le32(1), {0x13}}),                    // packed
                            Raw({Le32(2), Le32(1), Le32(4), {0x07, 0x05}})}) {  // RLE
    form.Image->Assign(kEarlier);
    const std::string name = dir.File("picture.RAW");
    WriteFile(name, file);
    dialogs.fileNames = {name};
    form.Button1Click();
    EXPECT_EQ(View(), MakeBitmap(2, {0xF9F9F9, 0x535353}));
  }
  EXPECT_EQ(dialogs.steps, (Steps{"open dialog", "open dialog"}));
}

TEST_F(WindowTest, LoadThatFailsLeavesTheViewAsItWas) {
  const std::string missing = dir.File("missing.RAW");
  const std::string refused = dir.File("refused.RAW");  // ends inside its row offset table
  // Height 2 calls for two offsets of four bytes, and the file ends after the first.
  WriteFile(refused, Raw({Le32(1), Le32(2), Le32(8)}));
  const std::string noRows = dir.File("no-rows.RAW");  // RLE of height 0
  WriteFile(noRows, Raw({Le32(2), Le32(0), Le32(0)}));
  const std::string wide = dir.File("wide.RAW");  // within the bitmap cap, too wide for Qt
  WriteFile(wide, Raw({Le32(1 << 26), Le32(1), {0x11, 0x11, 0x11, 0x11}}));
  const std::string fifo = dir.File("fifo.RAW");  // must not wait for a writer
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  struct Case {
    std::string file;
    std::string shown;
  };
  // A refused file gets a message box, recorded as "Error: "; the other failures reach the error
  // display, and the cancelled dialog shows nothing further. Whatever the way, the command must
  // end before the view is assigned.
  for (const Case& c : {Case{"", ""},  // the dialog cancelled
                        Case{missing, "error display: Cannot open file " + missing + "."},
                        Case{refused, std::string("Error: ") + pz::kRefusalText},
                        Case{noRows, "error display: Range check error."},
                        Case{wide, "error display: Out of system resources."},
                        Case{fifo, "error display: Cannot open file " + fifo + "."}}) {
    form.Image->Assign(kEarlier);
    dialogs.steps.clear();
    dialogs.fileNames = {c.file};
    form.Button1Click();
    Steps expected{"open dialog"};
    if (!c.shown.empty()) expected.push_back(c.shown);
    EXPECT_EQ(dialogs.steps, expected) << c.file;
    EXPECT_EQ(View(), kEarlier) << c.file;
  }
  // Not cleared between the cases: the error display records no buttons, so one entry in total
  // proves that one box was shown.
  EXPECT_EQ(dialogs.boxButtons, std::vector<TMsgDlgButtons>{{mbOK}});  // the refusal box
}

// --- Save RAW ---

TEST_F(WindowTest, SaveJudgesTheColoursBeforeTheDialogAndAsksTheLayoutAfterIt) {
  const std::string name = dir.File("out.RAW");
  struct Case {
    std::vector<TColor> pixels;  // one row
    Steps steps;
    std::vector<TMsgDlgButtons> buttons;
  };
  const TMsgDlgButtons ok{mbOK};
  const TMsgDlgButtons question{mbYes, mbNo, mbCancel};
  // The count of colours decides the path: four go straight to the dialog, two bring a warning and
  // then go on, five stop with an error before a name is asked. No answers are queued, so the
  // boxes close with their defaults, OK and Yes.
  for (const Case& c : {
           Case{{K, R, G, B}, {"save dialog", kLayoutStep}, {question}},
           Case{{K, W, K, W},
                {"Warning: " + pz::FewColorsText(2), "save dialog", kLayoutStep},
                {ok, question}},
           Case{{K, R, G, B, W}, {"Error: " + pz::TooManyColorsText(5)}, {ok}},
       }) {
    fs::remove(name);
    form.Image->Assign(MakeBitmap(std::int32_t(c.pixels.size()), c.pixels));
    dialogs.steps.clear();
    dialogs.boxButtons.clear();
    dialogs.fileNames = {name};
    form.Button2Click();
    EXPECT_EQ(dialogs.steps, c.steps);
    EXPECT_EQ(dialogs.boxButtons, c.buttons);
    // Two or three steps mean that the dialog was reached and the save went through; a single step
    // is the error, after which no file may appear.
    EXPECT_EQ(fs::exists(name), c.steps.size() > 1);
  }
}

TEST(Boxes, DefaultAndEscapeButtonsFollowTheRules) {
  using Button = TMsgDlgBtn;
  struct Case {
    TMsgDlgButtons buttons;
    Button enter;
    Button escape;
  };
  // Enter takes OK before Yes, which only the last row can show, as it holds both. Escape takes
  // Cancel, failing that No, and with a lone OK that button.
  const Case cases[] = {
      {{Button::mbOK}, Button::mbOK, Button::mbOK},
      {{Button::mbYes, Button::mbNo, Button::mbCancel}, Button::mbYes, Button::mbCancel},
      {{Button::mbYes, Button::mbNo}, Button::mbYes, Button::mbNo},
      {{Button::mbOK, Button::mbCancel}, Button::mbOK, Button::mbCancel},
      {{Button::mbYes, Button::mbNo, Button::mbOK, Button::mbCancel},
       Button::mbOK,
       Button::mbCancel},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::DefaultButton(c.buttons), c.enter);
    EXPECT_EQ(ui::EscapeButton(c.buttons), c.escape);
  }
}

// Whatever closes the warning, the save goes on.
TEST_F(WindowTest, TheWarningClosedWithCancelLetsTheSaveGoOn) {
  form.Image->Assign(MakeBitmap(2, {K, W}));
  // This answer is for the warning alone. No file name is queued, so the save dialog that follows
  // cancels itself and the steps end there.
  dialogs.answers = {mbCancel};
  form.Button2Click();
  EXPECT_EQ(dialogs.steps, (Steps{"Warning: " + pz::FewColorsText(2), "save dialog"}));
}

TEST_F(WindowTest, TheAnswerToTheLayoutQuestionChoosesTheLayout) {
  // Row 0 A, A, B; row 1 B, B, B; A darker than B.
  form.Image->Assign(MakeBitmap(3, {K, K, W, W, W, W}));
  const Bytes header = Raw({Le32(3), Le32(2)});
  const Bytes old{'o', 'l', 'd'};
  struct Case {
    TMsgDlgBtn answer;
    Bytes file;
  };
  // A is stored as level 0 and B as level 3. Yes gives RLE: 0x08 = 2 * 4 + 0 is A twice, 0x07 is
  // one B and 0x0F = 3 * 4 + 3 three B's. Each offset counts from its own table entry: 8 + 8 = 16
  // for row 0, 12 + 6 = 18 for row 1. No gives two pixels to a byte without a break between rows:
  // the first 0x33 holds the last pixel of row 0 and the first of row 1.
  for (const Case& c : {Case{mbYes, Raw({header, Le32(8), Le32(6), {0x08, 0x07, 0x0F}})},
                        Case{mbNo, Raw({header, {0x00, 0x33, 0x33}})}, Case{mbCancel, old}}) {
    const std::string name = dir.File("out.RAW");
    // The file exists beforehand, so after Cancel its old bytes must still be there, and after Yes
    // or No none of them may remain.
    WriteFile(name, old);
    dialogs.fileNames = {name};
    dialogs.answers = {mbOK, c.answer};  // the warning for two colours, then the question
    form.Button2Click();
    EXPECT_EQ(ReadFile(name), c.file);
  }
}

TEST_F(WindowTest, SaveCancelledInTheDialogCreatesNoFile) {
  form.Image->Assign(MakeBitmap(4, {K, R, G, B}));
  dialogs.fileNames = {""};
  form.Button2Click();
  EXPECT_EQ(dialogs.steps, (Steps{"save dialog"}));
  EXPECT_TRUE(fs::is_empty(dir.Path()));
}

TEST_F(WindowTest, SaveOfAPictureWithoutPixelsStopsAtOnce) {
  TBitmap noColumns;
  noColumns.SetSize(0, 5);  // as a loaded RLE file of width 0 gives
  // Two ways to be without pixels: no size at all, and five rows of no columns, where a test of
  // the height alone would let the picture through.
  for (const TBitmap& empty : {TBitmap{}, noColumns}) {
    form.Image->Assign(empty);
    dialogs.steps.clear();
    dialogs.fileNames = {dir.File("out.RAW")};
    form.Button2Click();
    EXPECT_EQ(dialogs.steps, (Steps{std::string("Error: ") + ui::kNoPictureText}));
  }
  EXPECT_TRUE(fs::is_empty(dir.Path()));
}

TEST_F(WindowTest, SaveIntoAFolderThatIsNotThereShowsTheCreateError) {
  form.Image->Assign(MakeBitmap(4, {K, R, G, B}));
  const std::string name = dir.File("no-such-folder/out.RAW");
  dialogs.fileNames = {name};
  form.Button2Click();
  EXPECT_EQ(dialogs.steps.back(), "error display: Cannot create file " + name + ".");
}

// --- Copy and Paste ---

TEST_F(WindowTest, CopyThenPasteGivesThePictureBack) {
  // Six colours, two more than Save RAW takes, since copying has no such limit.
  const TBitmap picture = MakeBitmap(3, {K, R, G, B, W, 0x302010});
  form.Image->Assign(picture);
  form.BitBtn1Click();
  form.Image->Assign(kEarlier);
  form.BitBtn2Click();
  EXPECT_EQ(View(), picture);
  EXPECT_TRUE(dialogs.steps.empty());
}

// The PNG in a picture's format, as another program would put it on the clipboard.
QByteArray Png(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
  return bytes;
}

void PutOnClipboard(const QByteArray& png) {
  // No delete follows: setMimeData hands the object over to the clipboard.
  auto* data = new QMimeData;
  data->setData("image/png", png);
  QGuiApplication::clipboard()->setMimeData(data);
}

TEST_F(WindowTest, CopyOffersOnePngDecodesFourGreysAtTwoOrFourBitsAndOthersInRgb) {
  struct Case {
    std::vector<TColor> pixels;  // 3 x 2
    int bitDepth;
    int colourType;  // 3: palette, 2: RGB
  };
  const TColor g1 = 0x535353, g2 = 0xA6A6A6, g3 = 0xF9F9F9;
  // Four greys need four palette entries, which two bits can number. White makes a fifth colour,
  // and the next palette depth PNG allows is four bits. The last picture holds 0x302010, which is
  // no grey, so it goes out as RGB with eight bits a channel.
  for (const Case& c : {
           Case{{K, g1, g2, g3, g3, K}, 2, 3},
           Case{{K, g1, W, g3, g2, K}, 4, 3},  // white, as a file that reaches no pixel leaves
           Case{{K, g1, g2, g3, W, 0x302010}, 8, 2},
       }) {
    const TBitmap picture = MakeBitmap(3, c.pixels);
    form.Image->Assign(picture);
    form.BitBtn1Click();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->formats(), QStringList{"image/png"});
    const QByteArray png = data->data("image/png");
    ASSERT_GT(png.size(), 26);
    // The file starts with an 8-byte signature, then the header chunk's length, type, width and
    // height at four bytes each: 8 + 16 = 24 is the bit depth, and the colour type follows at 25.
    EXPECT_EQ(png.at(24), c.bitDepth);
    EXPECT_EQ(png.at(25), c.colourType);
    // Any reader gets the picture back.
    QImage read;
    ASSERT_TRUE(read.loadFromData(png, "png"));
    EXPECT_EQ(pictures::FromQImage(read), picture) << c.bitDepth;
    form.Image->Assign(kEarlier);
    form.BitBtn2Click();
    EXPECT_EQ(View(), picture) << c.bitDepth;
  }
  EXPECT_TRUE(dialogs.steps.empty());
}

TEST_F(WindowTest, PasteReadsEveryKindOfPngAsQtDoesIgnoringAlpha) {
  QImage rgba(3, 2, QImage::Format_ARGB32);
  // Alpha 0 makes these pixels fully transparent, yet their colour has to arrive unchanged.
  rgba.fill(qRgba(0x10, 0x20, 0x30, 0));
  rgba.setPixel(1, 1, qRgba(0xFF, 0x00, 0x80, 0x80));
  QImage indexed(3, 2, QImage::Format_Indexed8);
  indexed.setColorTable({qRgba(1, 2, 3, 0), qRgb(200, 100, 50)});
  indexed.fill(0);
  indexed.setPixel(2, 1, 1);
  QImage grey16(3, 2, QImage::Format_Grayscale16);
  // The six values run from 0x1234 to 0x6D38 and so fit in 16 bits; their low bytes differ from
  // their high ones, so the way they are cut to eight bits matters.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      reinterpret_cast<quint16*>(grey16.scanLine(y))[x] = quint16(0x1234 * (x + 3 * y + 1));
  // Nine pixels at one bit each need a second byte in a row, and the pixel set below is the one in
  // it.
  QImage mono(9, 2, QImage::Format_Mono);
  mono.fill(0);
  mono.setPixel(8, 1, 1);
  const QImage rgba64 = rgba.convertToFormat(QImage::Format_RGBA64);
  for (const QImage& image : {rgba, indexed, grey16, mono, rgba64}) {
    const QByteArray png = Png(image);
    // The expected picture comes from Qt's own reading of the same bytes and not from image, so
    // conversions made while writing the PNG cannot spoil the comparison.
    QImage expected;
    ASSERT_TRUE(expected.loadFromData(png, "png"));
    PutOnClipboard(png);
    form.BitBtn2Click();
    EXPECT_EQ(View(), pictures::FromQImage(expected)) << image.format();
  }
  EXPECT_TRUE(dialogs.steps.empty());
}

TEST_F(WindowTest, PasteTakesAnyImageIgnoringAlpha) {
  QImage image(2, 1, QImage::Format_ARGB32);
  image.setPixel(0, 0, qRgba(0x10, 0x20, 0x30, 0));
  image.setPixel(1, 0, qRgba(0xFF, 0x00, 0x00, 0x80));
  QGuiApplication::clipboard()->setImage(image);
  form.BitBtn2Click();
  // The first pixel was fully transparent and the second about half so; both keep their colour
  // unblended, red 0x10, green 0x20, blue 0x30 becoming 0x302010.
  EXPECT_EQ(View(), MakeBitmap(2, {0x302010, R}));
}

TEST_F(WindowTest, CopyOfAnEmptyPictureLeavesTheClipboardEmptied) {
  QGuiApplication::clipboard()->setText("earlier");
  form.BitBtn1Click();
  EXPECT_TRUE(QGuiApplication::clipboard()->image().isNull());
  EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
  EXPECT_TRUE(dialogs.steps.empty());
}

void AppendBigEndian(QByteArray& bytes, std::uint32_t value) {
  // Highest byte first, as PNG stores its numbers: 30000 is 0x7530 and goes out as 00 00 75 30.
  for (int shift = 24; shift >= 0; shift -= 8) bytes.append(char(value >> shift));
}

// A PNG file's signature, header chunk and an empty first data chunk: what a reader needs
// to tell the picture's size, and no pixels.
QByteArray PngHeader(std::uint32_t width, std::uint32_t height) {
  QByteArray ihdr("IHDR");
  AppendBigEndian(ihdr, width);
  AppendBigEndian(ihdr, height);
  // The length is given because the zero bytes would end a plain C string early.
  ihdr.append("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, not interlaced
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  for (const QByteArray& chunk : {ihdr, QByteArray("IDAT")}) {
    // The length field counts the data without the four letters of the type: 17 - 4 = 13 for the
    // header chunk and 0 for the empty one. The checksum after it covers type and data, which is
    // why both stand together in chunk.
    AppendBigEndian(png, std::uint32_t(chunk.size() - 4));
    png.append(chunk);
    AppendBigEndian(png, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(chunk.constData()),
                                             uInt(chunk.size()))));
  }
  return png;
}

TEST_F(WindowTest, PasteWithoutAUsableImageLeavesTheViewAsItWas) {
  struct Case {
    std::string what;
    std::function<void(QClipboard*)> put;
    std::string shown;
  };
  for (const Case& c : {
           Case{"nothing", [](QClipboard* cb) { cb->clear(); },
                "error display: Unsupported clipboard format."},
           Case{"text", [](QClipboard* cb) { cb->setText("not a picture"); },
                "error display: Unsupported clipboard format."},
           // One pixel more than a bitmap may hold; one bit a pixel keeps the test small.
           Case{"too large",
                [](QClipboard* cb) { cb->setImage(QImage(8192, 8193, QImage::Format_Mono)); },
                "error display: Out of system resources."},
           // Offered as a file another program copied, too large for Qt's readers to
           // decode at all: only its header is there.
           Case{"too large to decode",
                [](QClipboard* cb) {
                  auto* data = new QMimeData;
                  // At four bytes a pixel 30000 x 30000 would take 3.6 billion bytes. The size
                  // stands in the header, so the error can tell a picture that is too large from
                  // one that is broken.
                  data->setData("image/png", PngHeader(30000, 30000));
                  cb->setMimeData(data);
                },
                "error display: Out of system resources."},
           Case{"too large as a PNG",
                [](QClipboard*) {
                  // This one is complete and, at 1024 bytes a row, takes about 8 MB, so a reader
                  // can decode it; its 67117056 pixels are what gets it refused.
                  QImage image(8192, 8193, QImage::Format_Mono);
                  image.fill(0);
                  PutOnClipboard(Png(image));
                },
                "error display: Out of system resources."},
           Case{"a PNG cut short",
                [](QClipboard*) {
                  // The signature and the header chunk take 8 + 25 = 33 bytes, so the 60 that are
                  // kept tell a small size but stop before the file's end. That makes it a broken
                  // picture and not one that is too large.
                  PutOnClipboard(Png(QImage(64, 64, QImage::Format_RGB32)).left(60));
                },
                "error display: Unsupported clipboard format."},
           Case{"not a PNG", [](QClipboard*) { PutOnClipboard("GIF89a"); },
                "error display: Unsupported clipboard format."},
       }) {
    form.Image->Assign(kEarlier);
    dialogs.steps.clear();
    c.put(QGuiApplication::clipboard());
    form.BitBtn2Click();
    EXPECT_EQ(dialogs.steps, Steps{c.shown}) << c.what;
    EXPECT_EQ(View(), kEarlier) << c.what;
  }
}

TEST_F(WindowTest, EnterPressesTheFocusedButtonAndNothingElse) {
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  struct Case {
    QPushButton* button;
    Qt::Key key;
    Steps steps;
  };
  // Each of these buttons leaves a trace at once: the empty view makes Save RAW fail, and the
  // emptied clipboard makes Paste fail. Copy would leave no step, so it is not in the table.
  // Key_Enter is the key on the number pad.
  for (const Case& c : {
           Case{form.Button1, Qt::Key_Return, {"open dialog"}},
           Case{form.Button2, Qt::Key_Enter, {std::string("Error: ") + ui::kNoPictureText}},
           Case{form.BitBtn2, Qt::Key_Return, {"error display: Unsupported clipboard format."}},
           Case{nullptr, Qt::Key_Return, {}},  // no button has the focus
       }) {
    dialogs.steps.clear();
    if (c.button)
      c.button->setFocus();
    else if (QApplication::focusWidget())
      QApplication::focusWidget()->clearFocus();
    // Without a focus widget the key goes to the window itself, where a default button would have
    // answered it.
    QTest::keyClick(
        QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(&form),
        c.key);
    EXPECT_EQ(dialogs.steps, c.steps) << (c.button ? c.button->text().toStdString() : "none");
  }
}

TEST_F(WindowTest, AltCCopiesAndAltPPastesWhereverTheFocusIs) {
  const TBitmap picture = MakeBitmap(2, {K, R, G, B});
  form.Image->Assign(picture);
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  form.Button2->setFocus();
  QTest::keyClick(&form, Qt::Key_C, Qt::AltModifier);
  // A button's shortcut clicks it with a short delay, so the result is waited for and not read
  // straight after the key.
  ASSERT_TRUE(WaitUntil([] {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasFormat("image/png");
  }));
  form.Image->Assign(kEarlier);
  QTest::keyClick(&form, Qt::Key_P, Qt::AltModifier);
  ASSERT_TRUE(WaitUntil([&] { return View() == picture; }));
}

// --- Errors, the command lock, closing ---

TEST_F(WindowTest, AnErrorEndsOnlyItsCommandAndIsShownWithTheFullStopRule) {
  struct Case {
    std::function<void()> fail;
    Steps shown;
  };
  // A text that already ends in a full stop, an exclamation mark or a closing bracket is shown as
  // it is. Running out of memory gets a text of its own, and Abort ends the command without a
  // word.
  for (const Case& c : {
           Case{[] { throw platform::UnsupportedClipboard(); },
                {"error display: Unsupported clipboard format."}},
           Case{[] { throw platform::ListIndexError(1); },
                {"error display: List index out of bounds (1)"}},
           Case{[] { throw platform::Error("Ends in a bang!"); },
                {"error display: Ends in a bang!"}},
           Case{[] { throw platform::Error("Already a sentence."); },
                {"error display: Already a sentence."}},
           Case{[] { throw std::bad_alloc(); }, {"error display: Out of memory."}},
           Case{[] { throw platform::Abort(); }, {}},
       }) {
    dialogs.steps.clear();
    application.RunCommand(c.fail);
    EXPECT_EQ(dialogs.steps, c.shown);
    // The lock has to be released on the way out of an exception too, or no later command could
    // start.
    EXPECT_FALSE(application.Running());
  }
}

TEST_F(WindowTest, NoCommandStartsWhileAnotherRuns) {
  // The clipboard is empty, so a Paste that ran would show its error.
  bool clicked = false;  // once: were the lock missing, the nested Load would recurse
  dialogs.duringFileDialog = [&] {
    if (std::exchange(clicked, true)) return;
    // Two ways in: the handler called directly, as well as clicks on the buttons, which Qt ignores
    // while they are disabled. A command that started would add a step.
    form.BitBtn2Click();
    form.BitBtn2->click();
    form.Button1->click();
  };
  form.Button1Click();
  EXPECT_EQ(dialogs.steps, (Steps{"open dialog"}));

  dialogs.duringFileDialog = nullptr;
  form.BitBtn2Click();  // and once the command is over, the next one runs
  EXPECT_EQ(dialogs.steps.back(), "error display: Unsupported clipboard format.");
}

TEST_F(WindowTest, ACommandShowsTheWaitCursorAndDisabledButtonsButTheArrowOverItsDialogs) {
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  form.BitBtn2->setFocus();
  const std::vector<QPushButton*> buttons{form.Button1, form.Button2, form.BitBtn1, form.BitBtn2};
  const auto cursor = [] {
    return QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape()
                                             : Qt::BitmapCursor;  // none: the widgets' own
  };
  const auto enabled = [&] {
    std::vector<bool> states;
    for (QPushButton* b : buttons) states.push_back(b->isEnabled());
    return states;
  };
  std::vector<Qt::CursorShape> cursors;
  std::vector<std::vector<bool>> states;
  // Called five times: in the command, inside the file dialog through the hook, after it, after
  // the events, and once the command is over. The expected lists below follow that order.
  const auto look = [&] {
    cursors.push_back(cursor());
    states.push_back(enabled());
  };
  dialogs.duringFileDialog = look;
  application.RunCommand([&] {
    look();
    application.Execute(*form.OpenDialog1);
    look();
    application.ProcessMessagesNow();  // the buttons stay as they are while events pass
    look();
    // The exception brings up the error display, so that the cursor over it is recorded as well:
    // hence two arrows in dialogs.cursors.
    throw platform::UnsupportedClipboard();
  });
  look();
  const std::vector<bool> off(4, false), on(4, true);
  EXPECT_EQ(cursors, (std::vector<Qt::CursorShape>{Qt::WaitCursor, Qt::ArrowCursor, Qt::WaitCursor,
                                                   Qt::WaitCursor, Qt::BitmapCursor}));
  EXPECT_EQ(states, (std::vector<std::vector<bool>>{off, off, off, off, on}));
  // Qt takes the focus from a widget that is disabled, so the command has to give it back when the
  // buttons return.
  EXPECT_EQ(QApplication::focusWidget(), form.BitBtn2);  // the focus comes back
  EXPECT_EQ(dialogs.steps, (Steps{"open dialog", "error display: Unsupported clipboard format."}));
  EXPECT_EQ(dialogs.cursors, (std::vector<Qt::CursorShape>{Qt::ArrowCursor, Qt::ArrowCursor}));

  // The boxes of Load RAW and Save RAW too.
  dialogs.cursors.clear();
  application.RunCommand([&] {
    application.MessageDlg("Some text", TMsgDlgType::mtWarning, {mbOK});
    EXPECT_EQ(cursor(), Qt::WaitCursor);
  });
  EXPECT_EQ(dialogs.cursors, std::vector<Qt::CursorShape>{Qt::ArrowCursor});
  EXPECT_EQ(cursor(), Qt::BitmapCursor);
}

TEST_F(WindowTest, ProcessingMessagesInsideACommandHandlesWaitingEvents) {
  bool handled = false;
  // A timer of 0 ms fires when events are next processed. The test runs no event loop of its own,
  // so handled can turn true only through the command.
  QTimer::singleShot(0, &form, [&] { handled = true; });
  application.RunCommand([&] { application.ProcessMessages(); });
  EXPECT_TRUE(handled);
}

TEST_F(WindowTest, ClosingTheWindowAbandonsTheRunningCommandSilently) {
  const std::string rle = dir.File("rle.RAW");
  WriteFile(rle, Raw({Le32(2), Le32(1), Le32(4), {0x07, 0x05}}));
  form.Image->Assign(MakeBitmap(4, {K, R, G, B}));
  form.show();
  // The close arrives with the first events the running command lets through.
  QTimer::singleShot(0, &form, [&] { form.close(); });
  // The four colours bring up no warning, so the steps can stay empty; the queued name would let
  // the save go through if the command went on.
  dialogs.fileNames = {dir.File("out.RAW")};
  form.Button2Click();  // ends in the census: no dialog, no box, no file
  EXPECT_TRUE(dialogs.steps.empty());
  EXPECT_FALSE(fs::exists(dir.File("out.RAW")));
  EXPECT_TRUE(application.Terminated());

  dialogs.fileNames = {rle};
  form.Button1Click();  // the program is ending: no command starts any more
  EXPECT_TRUE(dialogs.steps.empty());
}

TEST_F(WindowTest, ALoadClosedDuringDecodingLeavesTheViewAsItWas) {
  const std::string rle = dir.File("rle.RAW");
  WriteFile(rle, Raw({Le32(2), Le32(1), Le32(4), {0x07, 0x05}}));
  form.Image->Assign(kEarlier);
  form.show();
  dialogs.fileNames = {rle};
  // The timer is set while the dialog is open, but the scripted dialog runs no event loop, so the
  // close waits for the first events let through after it, which is while the file is decoded.
  dialogs.duringFileDialog = [&] { QTimer::singleShot(0, &form, [&] { form.close(); }); };
  form.Button1Click();
  EXPECT_EQ(dialogs.steps, (Steps{"open dialog"}));
  EXPECT_EQ(View(), kEarlier);
}

// --- The program's command line ---

// Unsets the variables that name a display, for as long as it lives.
class WithoutDisplay {
 public:
  WithoutDisplay() {
    for (const char* name : kNames)
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
    // The values were copied into saved_ first, as getenv's pointers are not good for use after
    // unsetenv. A variable that was not set is not saved, and so is not brought back at the end.
    for (const char* name : kNames) ::unsetenv(name);
  }
  ~WithoutDisplay() {
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  static constexpr const char* kNames[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST(Program, AnswersHelpAndVersionAndRefusesToStartWithoutADisplay) {
  const std::string noDisplay =
      "pallarizer: no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is "
      "set).\n"
      "pallarizer: start it from a desktop session, or on a virtual X server: xvfb-run "
      "pallarizer\n";
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string out;
    std::string err;
  };
  // Has to live until the last program has run, because RunProgram's children inherit this
  // process's environment.
  const WithoutDisplay withoutDisplay;
  // Help and version end with 0 although no display is named, so they are answered before one is
  // looked for. Other arguments do not change the outcome: the last two rows expect the same.
  for (const Case& c : {
           Case{{"--help"},
                0,
                "Usage: pallarizer\n"
                "Opens the Pallarizer window, which converts pictures to and from Visual RAW "
                "files.\nIt reads no arguments; for scripts, see pallarizer-cli --help.\n",
                ""},
           Case{{"--version"}, 0, "pallarizer 1.01\n", ""},
           Case{{}, 1, "", noDisplay},
           // Read by nobody: neither the window nor Qt takes options.
           Case{{"picture.RAW", "-platform", "offscreen"}, 1, "", noDisplay},
       }) {
    std::vector<std::string> argv{PALLARIZER_PATH};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const testing_support::ProgramResult r = testing_support::RunProgram(argv);
    const std::string what = c.arguments.empty() ? "no arguments" : c.arguments.front();
    EXPECT_EQ(r.exitCode, c.exitCode) << what;
    EXPECT_EQ(r.out, c.out) << what;
    EXPECT_EQ(r.err, c.err) << what;
  }
}

TEST(Program, SaysItCannotConnectToADisplayThatDoesNotAnswer) {
  const WithoutDisplay withoutDisplay;
  const testing_support::TempDir folder;
  // A display number no X server has: there is no socket for it.
  int number = 4000;
  while (fs::exists("/tmp/.X11-unix/X" + std::to_string(number))) ++number;
  const std::string display = ":" + std::to_string(number);
  const std::string compositor = folder.File("wayland-0");
  struct Case {
    std::vector<std::pair<std::string, std::string>> variables;
    std::string named;
  };
  // The expected texts put QT_QPA_PLATFORM before DISPLAY and DISPLAY before WAYLAND_DISPLAY, and
  // leave out a variable that is not set.
  for (const Case& c : {
           Case{{{"DISPLAY", display}}, "DISPLAY=" + display},
           Case{{{"WAYLAND_DISPLAY", compositor}}, "WAYLAND_DISPLAY=" + compositor},
           Case{{{"DISPLAY", display}, {"WAYLAND_DISPLAY", compositor}},
                "DISPLAY=" + display + ", WAYLAND_DISPLAY=" + compositor},
           Case{{{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display}},
                "QT_QPA_PLATFORM=xcb, DISPLAY=" + display},
       }) {
    for (const auto& [name, value] : c.variables) ::setenv(name.c_str(), value.c_str(), 1);
    const testing_support::ProgramResult r = testing_support::RunProgram({PALLARIZER_PATH});
    for (const auto& [name, value] : c.variables) ::unsetenv(name.c_str());
    EXPECT_EQ(r.exitCode, 1) << c.named;
    EXPECT_EQ(r.err, "pallarizer: cannot connect to the display (" + c.named +
                         "): nothing answers there.\n");
  }
}

// --- The real dialogs and boxes ---

struct BoxCase {
  TMsgDlgType type;
  TMsgDlgButtons buttons;
  QString caption;
  QMessageBox::Icon icon;
  QStringList captions;
  QString defaultButton;
  QString escapeButton;
};

TEST(Boxes, CaptionIconButtonsDefaultAndEscapeFollowTheKindAndTheButtons) {
  for (const BoxCase& c : {
           BoxCase{
               TMsgDlgType::mtWarning, {mbOK}, "Warning", QMessageBox::Warning, {"OK"}, "OK", "OK"},
           BoxCase{
               TMsgDlgType::mtError, {mbOK}, "Error", QMessageBox::Critical, {"OK"}, "OK", "OK"},
           BoxCase{TMsgDlgType::mtConfirmation,
                   {mbCancel, mbNo, mbYes},
                   "Confirm",
                   QMessageBox::Question,
                   {"&Yes", "&No", "Cancel"},
                   "&Yes",
                   "Cancel"},
           BoxCase{TMsgDlgType::mtConfirmation,
                   {mbNo, mbYes},
                   "Confirm",
                   QMessageBox::Question,
                   {"&Yes", "&No"},
                   "&Yes",
                   "&No"},
           BoxCase{TMsgDlgType::mtWarning,
                   {mbCancel, mbOK, mbNo, mbYes},
                   "Warning",
                   QMessageBox::Warning,
                   {"&Yes", "&No", "OK", "Cancel"},
                   "OK",
                   "Cancel"},
       }) {
    const auto box = ui::MakeMessageBox("Some text", c.type, c.buttons);
    box->show();  // lays the buttons out
    QList<QAbstractButton*> buttons = box->buttons();
    // buttons() promises no visual order, so they are sorted by their place on the screen.
    std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
      return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
    });
    QStringList shown;
    for (QAbstractButton* b : buttons) shown << b->text();
    EXPECT_EQ(box->windowTitle(), c.caption);
    EXPECT_EQ(box->icon(), c.icon);
    EXPECT_EQ(box->text(), "Some text");
    EXPECT_EQ(shown, c.captions) << c.caption.toStdString();
    EXPECT_EQ(box->defaultButton()->text(), c.defaultButton);
    EXPECT_EQ(box->escapeButton()->text(), c.escapeButton);
  }
}

// A desktop style whose dialog buttons carry icons, as several desktops' do.
class ButtonIconStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 1;
    return QProxyStyle::styleHint(hint, option, widget, returned);
  }
};

TEST(Boxes, TheErrorDisplayIsCaptionedWithTheProgramAndHasOnePlainOkButton) {
  const QString desktopStyle = QApplication::style()->name();
  QApplication::setStyle(new ButtonIconStyle(QStyleFactory::create(desktopStyle)));
  const auto box = ui::MakeErrorBox("Unsupported clipboard format.");
  const auto other = ui::MakeMessageBox("Some text", TMsgDlgType::mtError, {mbOK});
  // The boxes were made under the icon style, which is what matters. The desktop's style returns
  // before the first ASSERT, which could leave the function early and let the icon style reach
  // later tests.
  QApplication::setStyle(desktopStyle);
  EXPECT_EQ(box->windowTitle(), "Pallarizer");
  EXPECT_EQ(box->icon(), QMessageBox::Critical);
  EXPECT_EQ(box->text(), "Unsupported clipboard format.");
  // The same button as in the program's other boxes.
  for (const QMessageBox* b : {box.get(), other.get()}) {
    ASSERT_EQ(b->buttons().size(), 1);
    EXPECT_EQ(b->buttons().front()->text(), "OK");
    EXPECT_TRUE(b->buttons().front()->icon().isNull());
    EXPECT_EQ(b->defaultButton(), b->buttons().front());
    EXPECT_EQ(b->escapeButton(), b->buttons().front());
  }
}

TEST(Boxes, TheRealBoxReturnsTheButtonThatClosedIt) {
  ui::TQtDialogs dialogs;
  struct Case {
    std::function<void(QMessageBox*)> close;
    TMsgDlgBtn expected;
  };
  for (const Case& c : {
           Case{[](QMessageBox* box) { box->buttons().at(1)->click(); }, mbNo},
           Case{[](QMessageBox* box) { box->close(); }, mbCancel},
           Case{[](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, mbCancel},
           Case{[](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, mbYes},
       }) {
    // MessageDlg does not return until the box is closed, so the closing is set up beforehand and
    // runs inside the box's own loop. The reference to c stays good, as the call ends within the
    // same round.
    QTimer::singleShot(
        0, [&] { c.close(qobject_cast<QMessageBox*>(QApplication::activeModalWidget())); });
    EXPECT_EQ(dialogs.MessageDlg(ui::kLayoutQuestion, TMsgDlgType::mtConfirmation,
                                 {mbYes, mbNo, mbCancel}),
              c.expected);
  }
}

TEST(FileDialogs, BothFilterVisualRawFilesAndAddTheRawExtension) {
  QWidget parent;
  const ui::TFileDialog open(&parent, QFileDialog::AcceptOpen);
  const ui::TFileDialog save(&parent, QFileDialog::AcceptSave);
  for (const ui::TFileDialog* d : {&open, &save}) {
    EXPECT_EQ(d->nameFilters(), QStringList{"Norvane Visual RAW file (*.RAW)"});
    EXPECT_TRUE(d->testOption(QFileDialog::HideNameFilterDetails));
    EXPECT_EQ(d->defaultSuffix(), "RAW");
  }
  EXPECT_EQ(open.fileMode(), QFileDialog::ExistingFile);
  EXPECT_EQ(save.fileMode(), QFileDialog::AnyFile);
  EXPECT_FALSE(save.testOption(QFileDialog::DontConfirmOverwrite));
}

TEST(FileDialogs, TheOpenDialogListsRawFilesInAnyLetterCase) {
  TempDir dir;
  for (const char* name : {"a.RAW", "b.raw", "c.Raw", "d.txt", "e.rawx"})
    WriteFile(dir.File(name), {0});
  QWidget parent;
  ui::TFileDialog dialog(&parent, QFileDialog::AcceptOpen);
  // The model is read and not the list on screen, because it has the names after filtering. It
  // fills in the background, hence the wait.
  auto* model = dialog.findChild<QFileSystemModel*>();
  ASSERT_NE(model, nullptr);
  const QString folder = QString::fromStdString(dir.Path().string());
  dialog.setDirectory(folder);
  QStringList listed;
  ASSERT_TRUE(WaitUntil([&] {
    listed.clear();
    const QModelIndex root = model->index(folder);
    for (int row = 0; row < model->rowCount(root); ++row)
      listed << model->index(row, 0, root).data().toString();
    listed.sort();
    // At least three and not exactly three: should a fourth name slip through the filter, the wait
    // still ends and the comparison shows it.
    return listed.size() >= 3;
  }));
  EXPECT_EQ(listed, (QStringList{"a.RAW", "b.raw", "c.Raw"}));
}

// Confirms path in a real save dialog. False when the dialog showed its read-only warning
// and stayed open.
bool SaveDialogTakes(const std::string& path) {
  QWidget parent;
  ui::TFileDialog dialog(&parent, QFileDialog::AcceptSave);
  dialog.FileName = path;
  QString warning;
  // Two timers, one inside the other. The outer one runs once the dialog is open and confirms it.
  // If a warning comes up, accept() stays in it, and the inner timer, already set, fires in the
  // warning's loop, notes its text and closes it, then gives up the dialog. Without the inner one
  // the warning would wait for a user.
  QTimer::singleShot(0, &dialog, [&] {
    // Runs inside the warning that the confirmation below opens.
    QTimer::singleShot(0, &dialog, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        warning = box->text();
        box->accept();
      }
      dialog.reject();
    });
    // Called through QDialog, where accept() is public; QFileDialog makes it protected.
    static_cast<QDialog&>(dialog).accept();
  });
  const bool taken = ui::TQtDialogs().Execute(dialog);
  // A dialog left for another reason than read-only counts as taken here; the question is about
  // that warning alone.
  return taken || !warning.contains("read-only");
}

TEST(FileDialogs, TheSaveDialogRefusesReadOnlyFilesAndEveryFileInAWriteProtectedFolder) {
  TempDir dir;
  const fs::path open = dir.Path() / "open";
  const fs::path locked = dir.Path() / "locked";
  fs::create_directory(open);
  fs::create_directory(locked);
  WriteFile((open / "read-only.RAW").string(), {0});
  WriteFile((locked / "existing.RAW").string(), {0});
  fs::permissions(open / "read-only.RAW", fs::perms::owner_read);
  // Read and execute let the folder be listed and entered, but a user other than root can neither
  // create nor remove a file in it.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);

  struct Case {
    fs::path file;
    bool taken;
  };
  const std::vector<Case> cases{
      {open / "new.RAW", true},
      {open / "read-only.RAW", false},
      {locked / "new.RAW", false},
      {locked / "existing.RAW", false},  // writable itself, but its folder is not
  };
  // Permissions bind only users other than root: a child process checks as one of them.
  EXPECT_TRUE(testing_support::PassesWithPermissionChecks(dir.Path(), [&] {
    // The lambda runs in a forked child, whose EXPECT failures would be lost with it. So it goes
    // through the whole table, prints the cases that went wrong and answers with one bool, which
    // comes back as the exit status.
    bool all = true;
    for (const Case& c : cases) {
      if (SaveDialogTakes(c.file.string()) == c.taken) continue;
      std::fprintf(stderr, "%s: %s\n", c.file.c_str(), c.taken ? "refused" : "taken");
      all = false;
    }
    return all;
  }));
}

// The file dialog, run for real on a folder with one picture.
class FileDialogRun : public ::testing::Test {
 protected:
  FileDialogRun() {
    WriteFile(picture, Bytes(123456, 0));
    dialog.setDirectory(QString::fromStdString(dir.Path().string()));
  }

  // treeView and fileNameEdit are the object names that Qt's own file dialog gives its parts; a
  // desktop's native dialog would have none to find.
  QTreeView* List() { return dialog.findChild<QTreeView*>("treeView"); }
  QLineEdit* NameEdit() { return dialog.findChild<QLineEdit*>("fileNameEdit"); }
  // True once the list shows the picture.
  bool Listed() {
    auto* model = dialog.findChild<QFileSystemModel*>();
    const QModelIndex root = model->index(QString::fromStdString(dir.Path().string()));
    return model->rowCount(root) == 1;
  }

  TempDir dir;
  // Uses dir, which therefore stands before it. In the same way parent stands before dialog:
  // members go in reverse order, so dialog is gone before its parent could try to delete it.
  const std::string picture = dir.File("picture of the harbour.RAW");
  QWidget parent;
  ui::TFileDialog dialog{&parent, QFileDialog::AcceptOpen};
};

TEST_F(FileDialogRun, EveryColumnIsWideEnoughForItsTextsAndAllAreInView) {
  ASSERT_EQ(dialog.viewMode(), QFileDialog::Detail);
  // Set up before Execute, which blocks: the checks run inside the dialog's own loop, once the
  // list is on screen.
  QTimer::singleShot(0, &dialog, [&] {
    EXPECT_TRUE(WaitUntil([&] { return Listed(); }));
    QTreeView* list = List();
    QHeaderView* header = list->header();
    ASSERT_EQ(header->count(), 4);  // name, size, type, date
    for (int column = 0; column < 4; ++column) {
      const QString title = header->model()->headerData(column, Qt::Horizontal).toString();
      EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column))
          << title.toStdString();
      // The cast is needed because QTreeView makes sizeHintForColumn() protected while its base
      // class has it public.
      EXPECT_GE(header->sectionSize(column),
                static_cast<QAbstractItemView*>(list)->sizeHintForColumn(column))
          << title.toStdString();
    }
    EXPECT_LE(header->length(), list->viewport()->width());
    dialog.reject();
  });
  ui::TQtDialogs().Execute(dialog);
}

TEST_F(FileDialogRun, AFileChosenWithEnterBeforeItsFolderIsListedLeavesNoPopupBehind) {
  QCompleter* completer = NameEdit()->completer();
  QTimer::singleShot(0, &dialog, [&] {
    // Typed and confirmed at once, before the listing arrives.
    QTest::keyClicks(NameEdit(), "picture of the harbour");
    QTest::keyClick(NameEdit(), Qt::Key_Return);
  });
  ASSERT_TRUE(ui::TQtDialogs().Execute(dialog));
  EXPECT_EQ(dialog.FileName, picture);
  // The completer answers the listing when it arrives.
  EXPECT_TRUE(WaitUntil([&] { return Listed(); }));
  // A popup that must not appear gives nothing to wait for, so a fixed time is left in which a
  // late one would show.
  QTest::qWait(200);
  EXPECT_FALSE(completer->popup()->isVisible());
}

TEST(FileDialogs, TheRealDialogOffersTheLastPathAndReturnsTheChosenOne) {
  TempDir dir;
  const std::string name = dir.File("picture.RAW");
  WriteFile(name, {0});
  QWidget parent;
  ui::TFileDialog dialog(&parent, QFileDialog::AcceptSave);
  ui::TQtDialogs dialogs;

  // A name typed without an extension gets ".RAW".
  QTimer::singleShot(0, [&] {
    dialog.setDirectory(QString::fromStdString(dir.Path().string()));
    dialog.findChild<QLineEdit*>("fileNameEdit")->setText("new");
    static_cast<QDialog&>(dialog).accept();
  });
  ASSERT_TRUE(dialogs.Execute(dialog));
  EXPECT_EQ(dialog.FileName, dir.File("new.RAW"));

  QString offered;
  QTimer::singleShot(0, [&] {
    offered = dialog.findChild<QLineEdit*>("fileNameEdit")->text();
    dialog.reject();
  });
  EXPECT_FALSE(dialogs.Execute(dialog));
  EXPECT_EQ(offered, "new.RAW");
  // A cancelled run leaves the path of the run before, so it can be offered next time.
  EXPECT_EQ(dialog.FileName, dir.File("new.RAW"));
}

}  // namespace
