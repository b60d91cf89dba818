/*
 * Drives the main window's Convert action end to end on real files in a fresh home folder. Sound
 * playing and folder opening are replaced by recorders, and a DialogAnswerer polls for the run's
 * modal dialogs and answers them from inside their own event loops. Each test adjusts the settings
 * and adds files first, creates the answerer, then calls Convert, which waits for Finished. It
 * then checks the status window's log, progress, counts and report, the completion prompt,
 * cancelling, and responsiveness, and compares the log with the rasterra-cli binary's output for
 * the same files.
 */
#include "ui/run/conversion_run.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QListView>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include "ui/run/busy_cursor.h"
#include "ui/run/completion_dialog.h"
#include "ui/run/log_model.h"
#include "ui/run/log_view.h"
#include "ui/run/status_window.h"
#include "ui/ui_test_support.h"

namespace rasterra {
namespace {

namespace fs = std::filesystem;

/// Answers the run's dialogs as they come up, from inside their own event
/// loops, and notes what they said.
class DialogAnswerer : public QObject {
 public:
  // The 10 ms timer keeps firing in whatever event loop is running, including a modal dialog's own
  // loop, so a dialog that blocks inside Convert still gets answered. The answerer stops when it
  // goes out of scope at the end of the test.
  DialogAnswerer() {
    connect(&m_timer, &QTimer::timeout, this, [this] { Answer(); });
    m_timer.start(10);
  }
  // These are the answerer's inputs. openFolder picks Open or Cancel on the completion dialog, and
  // tickDontAsk clicks the "Don't ask me again" box before that button.
  bool openFolder = true;     // the completion dialog's button
  bool tickDontAsk = false;   // click "Don't ask me again" first
  // These record what the answerer saw: the text of each message box, how many completion dialogs
  // appeared, and the last one's position, size, text and title.
  QStringList messages;       // texts of the message boxes
  int completionDialogs = 0;
  QRect completionGeometry;
  QString completionText, completionTitle;

 private:
  // A message box has its text recorded and is answered with OK. A completion dialog is counted,
  // recorded, optionally ticked and then closed with Open or Cancel. Any other modal widget, or
  // none, is left alone.
  void Answer() {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      messages << box->text();
      box->button(QMessageBox::Ok)->click();
    } else if (auto* dialog = qobject_cast<TFormOpenOutputConfirmation*>(modal)) {
      ++completionDialogs;
      completionGeometry = QRect(dialog->pos(), dialog->size());
      completionText = dialog->Text();
      completionTitle = dialog->windowTitle();
      if (tickDontAsk) dialog->DontAskAgain()->click();
      (openFolder ? dialog->OpenButton() : dialog->CancelButton())->click();
    }
  }
  QTimer m_timer;
};

class ConversionRunTest : public ::testing::Test {
 protected:
  // The main window is built from the test setup with recorders for sound and folder opening, so
  // neither reaches the desktop. Prompt and sound start off so a default run shows no dialog, and
  // each test switches them on before calling Convert.
  ConversionRunTest() {
    m_window = std::make_unique<TFormMain>(test::TestSetup());
    m_window->Run()->PlaySound = [this](const std::string& path) { m_sounds.push_back(path); };
    m_window->Run()->OpenFolder = [this](const std::string& folder) { m_opened.push_back(folder); };
    TGlobalVars& vars = m_window->Vars();
    vars.OutputFormat = 2;  // PNG
    vars.OutputSameAsInput = false;
    // The trailing slash matters because the completion tests expect the opened folder to equal
    // this string exactly.
    vars.OutputFolder = m_home.File("out") + "/";
    vars.OverwriteFile = true;
    vars.PromptOpenOuput = false;
    vars.PlayASoundWhenFinished = false;
    m_window->show();
  }

  // A few formats, one damaged file among them.
  std::vector<std::string> SmallFolder() {
    // Returns six paths: five good images in PNG, BMP, JPEG, TGA and PCX, one of them in a
    // subfolder, and one file that is only a PNG signature followed by junk. A run over these
    // converts 5 and fails 1.
    std::vector<std::string> paths = {test::WriteImage(m_home.File("in/a.png")), test::WriteImage(m_home.File("in/b.bmp")),
                                      test::WriteImage(m_home.File("in/c.jpg"))};
    test::WriteFileBytes(m_home.File("in/damaged.png"), std::string("\x89PNG\r\n\x1a\n broken"));
    paths.push_back(m_home.File("in/damaged.png"));
    paths.push_back(test::WriteImage(m_home.File("in/sub/d.tga")));
    paths.push_back(test::WriteImage(m_home.File("in/e.pcx")));
    return paths;
  }

  // Each file is a 1600 by 1200 BMP, so a run over several of them lasts long enough for the
  // cancel and heartbeat tests to act while it is going.
  std::vector<std::string> LargeFiles(int count) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i)
      paths.push_back(test::WriteImage(m_home.File("large/photo" + std::to_string(i) + ".bmp"), 1600, 1200));
    return paths;
  }

  // Runs "Convert" and waits for its end.
  void Convert() {
    // The spy exists before the trigger, so a Finished signal emitted during the trigger is not
    // missed. The wait allows 60 seconds, and an ASSERT failure here returns only from this
    // helper, not from the calling test.
    QSignalSpy finished(m_window->Run(), &ConversionRun::Finished);
    m_window->Actions().actConvert->trigger();
    ASSERT_TRUE(finished.wait(60000));
  }

  test::FreshHome m_home;
  std::unique_ptr<TFormMain> m_window;
  std::vector<std::string> m_sounds;
  std::vector<std::string> m_opened;
};

TEST_F(ConversionRunTest, LogEqualsTheCommandLinesLogAndTheBarReachesTheRowCount) {
  const std::vector<std::string> files = SmallFolder();
  m_window->AddFiles(files);
  // The spy records every value the bar takes. Its highest value equals all six rows, the damaged
  // one included, so failed rows still advance the bar.
  QSignalSpy bar(m_window->StatusWindow()->ProgressBar(), &QProgressBar::valueChanged);
  DialogAnswerer answerer;
  Convert();
  TfrmStatus* status = m_window->StatusWindow();
  const QStringList gui = status->Lines();
  // A row failed: the window stays with the counts.
  EXPECT_TRUE(status->isVisible());
  int highest = 0;
  for (const QList<QVariant>& value : bar) highest = std::max(highest, value.first().toInt());
  EXPECT_EQ(highest, static_cast<int>(files.size()));
  EXPECT_EQ(m_window->Run()->LastResult().stats.converted, 5);
  EXPECT_EQ(m_window->Run()->LastResult().stats.failed, 1);
  EXPECT_TRUE(answerer.messages.isEmpty());

  // The command-line run uses the same files, format, folder and overwrite option, so its per-file
  // lines can be compared line by line with the GUI log.
  QProcess cli;
  QStringList arguments = {"convert", "-f", "png", "-o", QString::fromStdString(m_home.File("out")), "--overwrite"};
  for (const std::string& file : files) arguments << QString::fromStdString(file);
  cli.start(QString(RASTERRA_BIN_DIR) + "/rasterra-cli", arguments);
  ASSERT_TRUE(cli.waitForFinished(60000));
  QStringList cliLines = QString::fromUtf8(cli.readAllStandardOutput()).split('\n');
  // The command line ends with its summary line and a line break.
  ASSERT_GE(cliLines.size(), 2);
  EXPECT_EQ(cliLines.takeLast(), "");
  EXPECT_EQ(cliLines.takeLast(), "5 converted, 1 failed");
  EXPECT_EQ(status->SummaryLabel()->text(), "5 converted, 1 failed");
  // The GUI log holds no summary line, because the GUI shows the summary in its label; that is why
  // the CLI's summary and trailing empty line are taken off before the comparison.
  EXPECT_EQ(gui, cliLines);
  EXPECT_TRUE(gui.contains("Error reading damaged.png ..."));

  // The error line has its own colour and its reason as a tooltip, and
  // "Show only errors" shows it alone.
  QAbstractItemModel* shown = status->LogView()->model();
  // Before filtering, the model's rows are in the same order as Lines, so the line's index in gui
  // is also its model row.
  const int errorRow = static_cast<int>(gui.indexOf("Error reading damaged.png ..."));
  const QModelIndex error = shown->index(errorRow, 0);
  EXPECT_NE(error.data(Qt::ForegroundRole), shown->index(0, 0).data(Qt::ForegroundRole));
  EXPECT_TRUE(error.data(Qt::ToolTipRole).toString().startsWith("damaged.png: ")) << error.data(Qt::ToolTipRole).toString().toStdString();
  status->OnlyErrorsBox()->click();
  ASSERT_EQ(shown->rowCount(), 1);
  EXPECT_EQ(shown->index(0, 0).data().toString(), "Error reading damaged.png ...");
  // Filtering changes only what the view shows; Lines still returns the whole log.
  EXPECT_EQ(status->Lines(), gui);
  status->OkButton()->click();
  EXPECT_FALSE(status->isVisible());

  // The last run's log opens again, whole, and saves as text.
  m_window->Actions().actShowLog->trigger();
  EXPECT_TRUE(status->isVisible());
  EXPECT_EQ(status->Lines(), gui);
  const std::string saved = m_home.File("log.txt");
  ASSERT_TRUE(status->SaveLog(QString::fromStdString(saved)));
  // The saved log is the lines joined by line breaks, with a final line break.
  EXPECT_EQ(QString::fromStdString(test::ReadFileBytes(saved)), gui.join('\n') + '\n');
  status->OkButton()->click();
}

// Damaged and short files beside a good one: the prompt names the counts
// instead of "complete", and the sound is kept for runs without failures.
TEST_F(ConversionRunTest, AFailedRunIsNotReportedComplete) {
  TGlobalVars& vars = m_window->Vars();
  vars.PromptOpenOuput = true;
  vars.PlayASoundWhenFinished = true;
  const std::string good = test::WriteImage(m_home.File("in/good.jpg"));
  test::WriteFileBytes(m_home.File("in/damaged.png"), std::string("\x89PNG\r\n\x1a\n broken"));
  // The PPM header declares 64 by 48 pixels but only two bytes of pixel data follow, so the file
  // fails as too short.
  test::WriteFileBytes(m_home.File("in/short.ppm"), "P6\n64 48\n255\n\x01\x02");
  m_window->AddFiles({m_home.File("in/damaged.png"), m_home.File("in/short.ppm"), good});
  DialogAnswerer answerer;
  answerer.openFolder = false;
  Convert();
  const RunResult& result = m_window->Run()->LastResult();
  EXPECT_EQ(result.stats.converted, 1);
  EXPECT_EQ(result.stats.failed, 2);
  EXPECT_EQ(answerer.completionDialogs, 1);
  EXPECT_EQ(answerer.completionText, "Conversion finished: 1 converted, 2 failed. Do you want to open output folder?");
  EXPECT_EQ(answerer.completionTitle, "Conversion finished");
  // The sound setting is on, but a run with failures plays nothing.
  EXPECT_TRUE(m_sounds.empty());
  TfrmStatus* status = m_window->StatusWindow();
  EXPECT_TRUE(status->isVisible());
  EXPECT_EQ(status->SummaryLabel()->text(), "1 converted, 2 failed");
  status->OnlyErrorsBox()->click();
  // Both failures are error lines, so the filtered view shows two rows.
  EXPECT_EQ(status->LogView()->model()->rowCount(), 2);
  status->OkButton()->click();
}

// "Save report..." writes the run's records as the command line's --report
// does; Python's json and csv modules read them back.
TEST_F(ConversionRunTest, SavesTheRunsReportAsJsonOrCsv) {
  const std::string good = test::WriteImage(m_home.File("in/good.bmp"));
  test::WriteFileBytes(m_home.File("in/damaged.png"), std::string("\x89PNG\r\n\x1a\n broken"));
  m_window->AddFiles({good, m_home.File("in/damaged.png")});
  DialogAnswerer answerer;
  Convert();
  TfrmStatus* status = m_window->StatusWindow();
  ASSERT_TRUE(status->isVisible());
  EXPECT_TRUE(status->SaveReportButton()->isEnabled());
  const std::string out = m_home.File("out/good.png");
  const std::string damaged = m_home.File("in/damaged.png");
  // The expected text mirrors the Python print: source, output, status, bytes in, bytes out and
  // whether a reason exists. The failed row has an empty output, which leaves two spaces, along
  // with 0 bytes out and True for its reason.
  const std::string expected = good + " " + out + " converted " + std::to_string(fs::file_size(good)) + " " +
                               std::to_string(fs::file_size(out)) + " False\n" + damaged + "  failed " +
                               std::to_string(fs::file_size(damaged)) + " 0 True\n";
  // "report.CSV" goes through the csv reader, so saving must produce CSV for an upper-case
  // extension too.
  for (const char* name : {"report.json", "report.CSV"}) {
    SCOPED_TRACE(name);
    const std::string path = m_home.File(name);
    ASSERT_TRUE(status->SaveReport(QString::fromStdString(path)));
    const bool json = std::string(name).ends_with("json");
    const QString reader =
        json ? "import json,sys\nfor r in json.load(open(sys.argv[1])): print(r['source'], r['output'], "
               "r['status'], r['bytes_in'], r['bytes_out'], bool(r['reason']))"
             : "import csv,sys\nfor r in csv.DictReader(open(sys.argv[1], newline='')): print(r['source'], "
               "r['output'], r['status'], r['bytes_in'], r['bytes_out'], bool(r['reason']))";
    QProcess python;
    // The check needs python3 on the path; a non-zero exit code fails the test and shows the
    // script's error output.
    python.start("python3", {"-c", reader, QString::fromStdString(path)});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_EQ(python.readAllStandardOutput().toStdString(), expected);
  }
  // Saving into a folder that does not exist returns false.
  EXPECT_FALSE(status->SaveReport(QString::fromStdString(m_home.File("no/such/folder/r.json"))));
  status->OkButton()->click();

  // "Show Log" shows the same window with the same report until the next run.
  m_window->Actions().actShowLog->trigger();
  EXPECT_EQ(status->Report().size(), 2u);
  EXPECT_TRUE(status->SaveReportButton()->isEnabled());
  status->OkButton()->click();
}

// The first five fields are inputs: the case's name, the two settings, the completion answer and
// whether to tick "Don't ask me again". The rest are expectations: whether the dialog shows,
// whether the sound plays, whether the folder opens, the prompt setting after the run, and the
// message box text, which is empty when no box should appear.
struct CompletionCase {
  const char* name;
  bool prompt, sound, openAnswer, tickDontAsk;
  // Expected
  bool dialog, soundPlayed, folderOpened, promptAfter;
  const char* message;
};

// Combines the conversion fixture with one completion case per test instance.
class CompletionOutcomes : public ConversionRunTest, public ::testing::WithParamInterface<CompletionCase> {};

TEST_P(CompletionOutcomes, FollowTheSettingsAndTheAnswer) {
  const CompletionCase& c = GetParam();
  TGlobalVars& vars = m_window->Vars();
  vars.PromptOpenOuput = c.prompt;
  vars.PlayASoundWhenFinished = c.sound;
  m_window->AddFiles({test::WriteImage(m_home.File("in/a.png"))});
  DialogAnswerer answerer;
  answerer.openFolder = c.openAnswer;
  answerer.tickDontAsk = c.tickDontAsk;
  Convert();
  EXPECT_EQ(answerer.completionDialogs, c.dialog ? 1 : 0);
  if (c.dialog) {
    // Centred over the main window, halves truncated.
    const QRect main = m_window->frameGeometry();
    const QRect dialog = answerer.completionGeometry;
    // Halves are truncated: for example, a main frame 800 pixels wide and a dialog 301 wide give
    // an x offset of (800 - 301) / 2 = 249.
    EXPECT_EQ(dialog.topLeft(), QPoint(main.x() + (main.width() - dialog.width()) / 2,
                                       main.y() + (main.height() - dialog.height()) / 2));
  }
  EXPECT_EQ(m_sounds.size(), c.soundPlayed ? 1u : 0u);
  if (c.soundPlayed) {
    EXPECT_EQ(m_sounds.front(), test::TestSetup().soundPath);
  }
  // The folder opened is exactly the output folder setting, trailing slash included.
  EXPECT_EQ(m_opened, c.folderOpened ? std::vector<std::string>{vars.OutputFolder} : std::vector<std::string>{});
  // Ticking "Don't ask me again" turns the prompt setting off whichever button closes the dialog.
  EXPECT_EQ(vars.PromptOpenOuput, c.promptAfter);
  EXPECT_EQ(answerer.messages, *c.message ? QStringList{c.message} : QStringList{});
  // The run must leave no busy cursor behind, in every case.
  EXPECT_EQ(BusyCursorDepth(), 0);
}

// For example, DontAskAgainThenCancel shows the dialog and plays the sound but opens nothing and
// leaves the prompt off. SoundAndMessage has no prompt, so a "Conversion is complete." box appears
// instead. The last lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Settings, CompletionOutcomes,
    ::testing::Values(
        CompletionCase{"AskAndOpen", true, true, true, false, true, true, true, true, ""},
        CompletionCase{"AskWithoutSound", true, false, true, false, true, false, true, true, ""},
        CompletionCase{"DontAskAgainThenCancel", true, true, false, true, true, true, false, false, ""},
        CompletionCase{"DontAskAgainThenOpen", true, false, true, true, true, false, true, false, ""},
        CompletionCase{"SoundAndMessage", false, true, false, false, false, true, false, false,
                       "Conversion is complete."},
        CompletionCase{"Silent", false, false, false, false, false, false, false, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// When writing beside the sources, the folder opened is the last row's source folder, "two/", not
// that of the first row.
TEST_F(ConversionRunTest, OpensTheLastRowsFolderWhenWritingBesideTheSources) {
  TGlobalVars& vars = m_window->Vars();
  vars.OutputSameAsInput = true;
  vars.PromptOpenOuput = true;
  m_window->AddFiles({test::WriteImage(m_home.File("one/a.png")), test::WriteImage(m_home.File("two/b.png"))});
  DialogAnswerer answerer;
  Convert();
  EXPECT_EQ(m_opened, std::vector<std::string>{m_home.File("two") + "/"});
}

// An empty output folder stops the run before any file is written. Only the message box appears,
// the log stays empty, the status window stays hidden and Convert is enabled again.
TEST_F(ConversionRunTest, AFolderThatCannotBeMadeStopsTheRunWithItsMessage) {
  TGlobalVars& vars = m_window->Vars();
  vars.OutputFolder = "";
  m_window->AddFiles({test::WriteImage(m_home.File("in/a.png"))});
  DialogAnswerer answerer;
  Convert();
  EXPECT_EQ(answerer.messages,
            QStringList{"Fail to create directory! Please check if output folder have the right format."});
  EXPECT_TRUE(m_window->StatusWindow()->Lines().isEmpty());
  EXPECT_FALSE(m_window->StatusWindow()->isVisible());
  EXPECT_TRUE(m_window->Actions().actConvert->isEnabled());
}

TEST_F(ConversionRunTest, CancelStopsAfterTheCurrentFile) {
  const std::vector<std::string> files = LargeFiles(12);
  m_window->AddFiles(files);
  m_window->Vars().PromptOpenOuput = true;
  m_window->Vars().PlayASoundWhenFinished = true;
  TfrmStatus* status = m_window->StatusWindow();
  // Cancel as soon as the first file is through.
  QMetaObject::Connection cancelAtFirst =
      QObject::connect(status->ProgressBar(), &QProgressBar::valueChanged, status, [status](int value) {
        if (value >= 1 && status->CancelButton()->isEnabled()) status->CancelButton()->click();
      });
  DialogAnswerer answerer;
  Convert();
  QObject::disconnect(cancelAtFirst);
  const RunResult& result = m_window->Run()->LastResult();
  EXPECT_TRUE(result.stats.cancelled);
  EXPECT_GE(result.stats.converted, 1);
  EXPECT_LT(result.stats.converted, static_cast<int>(files.size()));
  // All twelve files are good, so this sum shows that the rows a cancel leaves out are counted as
  // failed.
  EXPECT_EQ(result.stats.converted + result.stats.failed, static_cast<int>(files.size()));
  EXPECT_EQ(status->Lines().last(), "Conversion cancelled.");
  // The rows a cancel left out are not progress.
  EXPECT_EQ(status->ProgressBar()->value(), result.stats.converted);
  // The count label reports converted over total, for example "3 / 12".
  EXPECT_EQ(status->CountLabel()->text(), QString("%1 / %2").arg(result.stats.converted).arg(files.size()));
  // The log stays on screen; a stopped run is not complete.
  EXPECT_TRUE(status->isVisible());
  EXPECT_TRUE(status->OkButton()->isEnabled());
  EXPECT_EQ(answerer.completionDialogs, 0);
  EXPECT_TRUE(m_sounds.empty());
  status->OkButton()->click();
  EXPECT_FALSE(status->isVisible());
}

// A 10 ms timer on the GUI thread records the longest gap between its ticks during the run. At
// least 5 ticks and no gap of 500 ms or more show that the conversion never holds the GUI thread
// that long.
TEST_F(ConversionRunTest, TheWindowKeepsItsEventsFlowingDuringALongRun) {
  m_window->AddFiles(LargeFiles(10));
  QElapsedTimer clock;
  qint64 last = 0;
  qint64 longestGap = 0;
  int ticks = 0;
  QTimer heartbeat;
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    longestGap = std::max(longestGap, now - last);
    last = now;
    ++ticks;
  });
  DialogAnswerer answerer;
  clock.start();
  heartbeat.start(10);
  Convert();
  heartbeat.stop();
  EXPECT_GE(ticks, 5);
  EXPECT_LT(longestGap, 500) << "the GUI thread stalled";
  EXPECT_EQ(m_window->Run()->LastResult().stats.converted, 10);
}

// The arguments are done, total and elapsed milliseconds. The time left is elapsed / done * (total
// - done): 4000 / 2 * 8 = 16000 ms gives 16 s, and 30000 / 1 * 9 = 270000 ms gives 4 min 30 s.
// With done at 0 or equal to total, only the count appears.
TEST(StatusWindow, ProgressTextGivesCountAndTimeLeft) {
  EXPECT_EQ(ProgressText(0, 10, 0), "0 / 10");
  EXPECT_EQ(ProgressText(2, 10, 4000), QString("2 / 10  \u00B7  about 16 s left"));
  EXPECT_EQ(ProgressText(1, 10, 30000), QString("1 / 10  \u00B7  about 4 min 30 s left"));
  EXPECT_EQ(ProgressText(10, 10, 30000), "10 / 10");
}

}  // namespace
}  // namespace rasterra
