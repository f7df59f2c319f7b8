// The oscilloscope window in the main window: opened from the device tree with its stored
// layout, the chart it draws, the grid and mouse actions it forwards, the exports, and the
// keys and channel file written at the main window's close.

#include "FakeSerialPort.h"
#include "MouseEvents.h"
#include "RecordingPrompt.h"
#include "SamplePaths.h"
#include "TestFiles.h"

#include "app/SettingsWindowLayout.h"
#include "devices/DevListClass.h"
#include "mainwin/MainF.h"
#include "scope/channels/OscillSetF.h"
#include "scope/oscill/OscillF.h"
#include "scope/oscill/ScopePlot.h"
#include "scope/trigger/TriggerF.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>

namespace {
// Two devices, which the tests reach by their place in the tree: open(0) is Fan, open(1) is
// Spindle. The names must match the keys under [DevType] in settings(), which make the first a
// KM410 and the second a KM52J.
const QByteArray Devices = "{\"Devs\":[{\"Name\":\"Fan\",\"Data\":\"0100000001000000\"},"
                           "{\"Name\":\"Spindle\",\"Data\":\"0400000001010000\"}]}";

// The stored state the window tests start from. OsciCB_CH2=0 hides CH2 and Osci_Val1=4 puts
// channel 4 on CH1, so a changed value here also changes what the layout, close and drag tests
// expect. nothingWrittenWhenNothingChanged compares the file on disk with this text byte for byte.
QByteArray settings(bool english) {
    return "[SYS]\nShowTree=1\nEnglish=" + QByteArray(english ? "1" : "0") +
           "\nOsciCB_CH2=0\nOsci_Val1=4\nOsciHeight=520\nOsciWidth=1010\n"
           "OsciGrid=003C\n[DevType]\nFan=KM410\nSpindle=KM52J\n";
}

// A main window over its own temporary application folder. Members are destroyed in reverse order,
// so W goes first, while the prompt it was given and the folder it writes to still exist. Keep W
// declared last.
struct TWindow {
    QTemporaryDir Dir;
    TRecordingPrompt Prompt;
    std::unique_ptr<TMainF> W;
    // Ends in a slash because callers append relative paths such as "Lst/SysSet.dll" directly.
    QString appDir() const { return Dir.path() + QLatin1Char('/'); }

    // Writes the settings, device and channel files before the main window is built, so it starts
    // from them. The channel file is read later, when the oscilloscope opens:
    // nothingWrittenWhenNothingChanged can still remove it after this constructor.
    explicit TWindow(bool english = false) {
        WriteFile(appDir() + "Lst/SysSet.dll", settings(english));
        WriteFile(appDir() + "Lst/dJSON.dll", Devices);
        WriteFile(appDir() + "Lst/OscillRec.dll", ReadFile(SampleLst("OscillRec.dll")));
        W = std::make_unique<TMainF>(appDir(), Prompt, std::make_unique<TFakeSerialPort>(), false);
    }
    // Double-clicks the oscilloscope node of a device.
    TOscillF* open(int device = 0) {
        // The double-click handler takes no item and works on the tree's current one, so the node
        // has to be made current first. The fifth child of a device is its oscilloscope.
        W->Tree1->setCurrentItem(W->Tree1->topLevelItem(device)->child(4));
        W->Tree1DblClick();
        // The main window holds one oscilloscope window: opening it again, even for another
        // device, gives the same pointer.
        return W->OscillF;
    }
};
} // namespace

class TestOscillWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensFromTheTreeWithItsStoredLayout() {
        TWindow t;
        TOscillF* f = t.open();
        QVERIFY(f && f->isVisible());
        QCOMPARE(f->windowTitle(), QStringLiteral("示波器  Fan 类型:Fan  地址=1"));
        // The stored size, as far as the screen has room for it.
        QCOMPARE(f->size(), QSize(std::min(1010, f->screen()->availableGeometry().width()), 520));
        // OsciGrid=003C is hexadecimal: 0x3C = 60 pixels for the first column.
        QCOMPARE(f->PGrid->columnWidth(0), 60);
        // Row 0 of the grid holds the captions, so CHn is in row n, while the curve, graph and
        // Item_I indexes start at 0: row 2 is index 1.
        QCOMPARE(f->PGrid->item(2, 0)->text(), QStringLiteral("CH2"));
        QCOMPARE(f->PGrid->item(1, 1)->text(), QStringLiteral("运行频率"));
        QCOMPARE(f->PGrid->item(0, 1)->text(), QStringLiteral("Select channel▼"));
        QCOMPARE(f->But_OK->text(), QStringLiteral("开始"));
        QCOMPARE(f->Osc.D2, t.W->Core.CurDevice);

        const QColor colours[] = {Qt::black, QColor(255, 0, 0), QColor(0, 128, 0),
                                  QColor(28, 28, 204)};
        QCOMPARE(f->Chart1->graphCount(), 4);
        for (int c = 0; c < 4; ++c) QCOMPARE(f->Chart1->graph(c)->pen().color(), colours[c]);
        QVERIFY(f->Chart1->graph(0)->visible() && !f->Chart1->graph(1)->visible());
        const auto ticker =
            qSharedPointerDynamicCast<QCPAxisTickerText>(f->Chart1->xAxis->ticker());
        QCOMPARE(ticker->ticks().size(), 10);
        // The axis counts samples but its labels count hundreds: the tick at 900 reads 9.
        QCOMPARE(ticker->ticks().value(900), QStringLiteral("9"));
        QCOMPARE(f->Chart1->xAxis->range(), QCPRange(0, 1000));

        // Shown again, it is raised, not rebuilt.
        t.W->Tree1DblClick();
        QCOMPARE(t.W->OscillF, f);
    }

    // Checks that FlashView adds to a graph's existing data when its curve has grown, that a
    // change of another curve does not disturb this, and that a cleared curve empties its graph.
    void chartGetsOnlyTheNewPoints() {
        TWindow t;
        TOscillF* f = t.open();
        for (int i = 0; i < 100; ++i) f->Osc.AppendPoint(0, i);
        f->Osc.ClearCurve(1);
        f->FlashView();
        QCOMPARE(f->Chart1->graph(0)->dataCount(), 100);
        // The address of the container is kept to compare after the next FlashView: the same
        // address shows that the graph was extended in place and not given a new container.
        QCPGraphDataContainer* before = f->Chart1->graph(0)->data().data();
        // Negative values tell the second batch from the first: the point at index 149 is the last
        // one added, i = 49, and must be -49.
        for (int i = 0; i < 50; ++i) f->Osc.AppendPoint(0, -i);
        f->Osc.ClearCurve(2); // a change of another curve
        f->FlashView();
        QCOMPARE(f->Chart1->graph(0)->dataCount(), 150);
        QCOMPARE(f->Chart1->graph(0)->data().data(), before);
        QCOMPARE(f->Chart1->graph(0)->data()->at(149)->value, -49.0);
        f->Osc.ClearCurve(0);
        f->FlashView();
        QCOMPARE(f->Chart1->graph(0)->dataCount(), 0);
    }

    // The steps build on one another in one window: the drag needs the vertical lines of the
    // start, and the later channel steps rely on CH1 still having channel 4 from the settings.
    void gridAndMouseActions() {
        TWindow t;
        TOscillF* f = t.open();
        // Sample i has the value i / 100, so a cell's text tells which sample was measured: 3.33
        // is sample 333.
        for (int i = 0; i < 1000; ++i) f->Osc.AppendPoint(0, i / 100.0);
        f->FlashView();
        QCOMPARE(f->PGrid->item(1, 2)->text(), QStringLiteral("3.33 ")); // cursor at 333

        // A drag of line 1 to the middle of the plot measures the sample there.
        const QRect plot = f->Chart1->axisRect()->rect();
        const int x1 = f->Osc.Cursors.X1;
        const int y = plot.center().y();
        // Pressed 3 pixels beside the line: that still catches it, and the rectangle zoom must be
        // off during the drag or the same movement would also draw a rectangle.
        SendLeftMouse(f->Chart1, QEvent::MouseButtonPress, {x1 + 3, y});
        QCOMPARE(f->Chart1->selectionRectMode(), QCP::srmNone);
        const int mid = int(f->Chart1->xAxis->coordToPixel(500));
        SendLeftMouse(f->Chart1, QEvent::MouseMove, {mid, y});
        SendLeftMouse(f->Chart1, QEvent::MouseButtonRelease, {mid, y});
        // The cast to int above drops the fraction of a pixel, so the pointer may stand on a
        // neighbour of sample 500. The expected sample is worked out from the pixel really sent,
        // and the checks below use it in place of 500.
        const int idx = int(std::nearbyint(f->Chart1->xAxis->pixelToCoord(mid)));
        QVERIFY(std::abs(idx - 500) <= 1);
        QCOMPARE(f->Osc.Cursors.CurIdx1, idx);
        QCOMPARE(f->PGrid->item(1, 2)->text(), QString::asprintf("%.2f ", idx / 100.0));
        QCOMPARE(t.W->SBarPanels[6]->text(), QString::number(idx));
        // After the drag the line stands at the pixel of the sample it measures, which can differ
        // from the pixel the mouse was released on.
        QCOMPARE(f->Chart1->A(), qRound(f->Chart1->xAxis->coordToPixel(idx)));
        // Elsewhere a press starts the rectangle zoom.
        SendLeftMouse(f->Chart1, QEvent::MouseButtonPress, {plot.left() + 5, plot.top() + 5});
        QCOMPARE(f->Chart1->selectionRectMode(), QCP::srmZoom);
        // Ends the press so that no mouse drag is pending in the steps below.
        SendLeftMouse(f->Chart1, QEvent::MouseButtonRelease, {plot.left() + 5, plot.top() + 5});

        // Mark cell: the curve hides; the grid's row changes are kept for the settings.
        Q_EMIT f->PGrid->cellDoubleClicked(1, 0);
        QCOMPARE(f->PGrid->item(1, 0)->text(), QStringLiteral("CH1"));
        QVERIFY(!f->Chart1->graph(0)->visible());
        QVERIFY(t.W->Core.ChangeFlags & ChangeFlag::Osci);

        // Channel cell: the channel dialog, its choice taken on "Save close".
        t.Prompt.OnModal = [](QDialog& d) {
            // The prompt calls OnModal in place of a user at the dialog. The cast holds because a
            // channel cell opens a TOscillSetF; a handler left set while another dialog runs would
            // cast wrongly.
            auto& set = static_cast<TOscillSetF&>(d);
            set.ComboBox1->setCurrentIndex(6);
            // Qt emits activated for a user's choice, not for setCurrentIndex, so the test emits
            // it itself. Without it the dialog would not hear of the new channel.
            Q_EMIT set.ComboBox1->activated(6);
            set.Edit3->setText(QStringLiteral("20"));
            set.Button2->click();
            // The click on Button2 has already closed the dialog, so its result is the one the
            // window acts on.
            return d.result();
        };
        Q_EMIT f->PGrid->cellDoubleClicked(3, 1);
        QCOMPARE(f->Osc.Item_I[2], uint8_t(6));
        QCOMPARE(f->PGrid->item(3, 1)->text(), QStringLiteral("母线电压"));
        QCOMPARE(f->Osc.OsciChannels.Items[6].scale, uint16_t(20));
        QVERIFY(t.W->Core.ChangeFlags & ChangeFlag::OsciChannels);
        // Shown again it starts on the row's channel; closed without "Save close" the curve
        // keeps its channel, the X window chosen is kept.
        t.Prompt.OnModal = [](QDialog& d) {
            auto& set = static_cast<TOscillSetF&>(d);
            // QCOMPARE leaves its function with a plain return when it fails, which does not
            // compile in a lambda that returns int. The inner lambda returns void and gives it a
            // place to return from.
            [&] { QCOMPARE(set.Edit1->text(), QStringLiteral("2")); }();
            set.CoB_Ms->setCurrentIndex(4);
            Q_EMIT set.CoB_Ms->textActivated(set.CoB_Ms->currentText());
            return int(QDialog::Rejected);
        };
        Q_EMIT f->PGrid->cellDoubleClicked(1, 1);
        QCOMPARE(f->Osc.Item_I[0], uint8_t(4));
        // Taken at once from the box's fifth entry, although the dialog ends as Rejected.
        QCOMPARE(f->Osc.Axes.ShowLen_X, 5000);

        f->But_cursor->click();
        QVERIFY(f->Panel2->isHidden());
        QCOMPARE(f->Chart1->CursorMode, 0);
        f->But_cursor->click();
        f->RadioButton2->click();
        QCOMPARE(f->Chart1->CursorMode, 2);
        // With level lines the position is a height: it comes from CurLevel1 through the y axis,
        // no longer from a sample index through the x axis.
        QCOMPARE(f->Chart1->A(), qRound(f->Chart1->yAxis->coordToPixel(f->Osc.Cursors.CurLevel1)));
    }

    // The lines stand on the samples the grid measures, before and after a zoom, a shift and
    // the live growth of the curve, and a press catches a line where it is drawn.
    void linesStayOnTheSamplesMeasured() {
        // Runs the same check after every change of the view, so the drawn pixel, the measured
        // sample and the grid text are compared again each time.
        TWindow t;
        TOscillF* f = t.open();
        for (int i = 0; i < 1000; ++i) f->Osc.AppendPoint(0, i / 100.0);
        f->FlashView();
        // Redraws first, then compares. A failing QVERIFY2 leaves this lambda and not the test, so
        // later steps still run; the text in when names the step that failed.
        const auto check = [f](const char* when) {
            f->FlashView();
            const TScopeCursors& k = f->Osc.Cursors;
            const QString why = QString::fromLatin1(when);
            QVERIFY2(f->Chart1->A() == qRound(f->Chart1->xAxis->coordToPixel(k.CurIdx1)),
                     qPrintable(why));
            QVERIFY2(f->Chart1->B() == qRound(f->Chart1->xAxis->coordToPixel(k.CurIdx2)),
                     qPrintable(why));
            QVERIFY2(f->PGrid->item(1, 2)->text() ==
                         QString::asprintf("%.2f ", f->Osc.Curves[0][k.CurIdx1]),
                     qPrintable(why));
            QCOMPARE(k.X1, f->Chart1->A());
        };
        check("at first");
        f->But_add->click();
        check("zoomed in");
        {
            // A rectangle dragged with the mouse: both axes take its ranges.
            QCPAxis* x = f->Chart1->xAxis;
            QCPAxis* y = f->Chart1->yAxis;
            // Pixels grow downwards, so the corner with the larger value, 8, is the upper one: the
            // drag runs from top left to bottom right.
            const QPoint from(qRound(x->coordToPixel(250)), qRound(y->coordToPixel(8)));
            const QPoint to(qRound(x->coordToPixel(450)), qRound(y->coordToPixel(1)));
            SendLeftMouse(f->Chart1, QEvent::MouseButtonPress, from);
            SendLeftMouse(f->Chart1, QEvent::MouseMove, to);
            SendLeftMouse(f->Chart1, QEvent::MouseButtonRelease, to);
            // The corners were rounded to whole pixels, so the ranges come back near 250..450 and
            // 1..8 and not exactly.
            QVERIFY(std::abs(f->Osc.Axes.Bottom.Min - 250) < 2);
            QVERIFY(std::abs(f->Osc.Axes.Bottom.Max - 450) < 2);
            QVERIFY2(std::abs(f->Osc.Axes.Left.Max - 8) < 0.2,
                     qPrintable(QString::number(f->Osc.Axes.Left.Max)));
            QVERIFY(std::abs(f->Osc.Axes.Left.Min - 1) < 0.2);
        }
        check("a rectangle zoomed");
        f->But_Left->click();
        check("shifted");
        // The new points go on with the same rule, i / 100, so a line that kept its sample keeps
        // its value while the curve grows from 1000 to 1500 points.
        for (int i = 1000; i < 1500; ++i) f->Osc.AppendPoint(0, i / 100.0);
        check("grown");
        // Caught where drawn, a line moves to the sample under the pointer.
        const int y = f->Chart1->axisRect()->rect().center().y();
        // Showing just 200 samples makes a sample wider than a pixel, so the rounded pixel of
        // sample 400 leads back to exactly 400, where the full view allows a difference of one.
        f->Osc.DragZoomed({250, 450}, {-2, 11});
        f->FlashView();
        // Read after FlashView, because the new range has moved the line on the screen.
        const int at = f->Chart1->A();
        SendLeftMouse(f->Chart1, QEvent::MouseButtonPress, {at + 2, y});
        QCOMPARE(f->Chart1->selectionRectMode(), QCP::srmNone);
        const int to = qRound(f->Chart1->xAxis->coordToPixel(400));
        SendLeftMouse(f->Chart1, QEvent::MouseMove, {to, y});
        SendLeftMouse(f->Chart1, QEvent::MouseButtonRelease, {to, y});
        QCOMPARE(f->Osc.Cursors.CurIdx1, 400);
        check("dragged");
    }

    void startAndStopButton() {
        TWindow t;
        TOscillF* f = t.open();
        f->But_OK->click();
        QCOMPARE(f->But_OK->text(), QStringLiteral("停止"));
        QVERIFY(f->Osc.RecordWave);
        f->close();
        // Closing the window ends the recording too. The window object outlives close(), which is
        // why it can still be asked here.
        QVERIFY(!f->Osc.RecordWave);
        QCOMPARE(f->But_OK->text(), QStringLiteral("开始"));
    }

    void exportsCurvesAndPicture() {
        TWindow t;
        TOscillF* f = t.open();
        for (int i = 0; i < 10; ++i) f->Osc.AppendPoint(0, i);
        f->FlashView();
        // The prompt hands out these names in order, one for each file dialog: the first to the
        // .csv export, the second to the picture.
        t.Prompt.Files = {t.appDir() + "Data/a.csv", t.appDir() + "Data/a.png"};
        f->But_ExportCsv->click();
        f->But_ExportPng->click();
        // Ten points and one further line make 11 line ends.
        QCOMPARE(ReadFile(t.appDir() + "Data/a.csv").count("\r\n"), 11);
        QImage picture;
        QVERIFY(picture.load(t.appDir() + "Data/a.png"));
        QCOMPARE(picture.size(), f->Chart1->size());
        // Unwritable: a message, nothing else.
        t.Prompt.Files = {t.appDir() + "missing/dir/a.csv"};
        f->But_ExportCsv->click();
        // A count of 1 also shows that the two successful exports before gave no message.
        QCOMPARE(t.Prompt.Messages.size(), 1);
    }

    void closeWritesTheKeysAndTheChannelFile() {
        TWindow t;
        TOscillF* f = t.open();
        Q_EMIT f->PGrid->cellDoubleClicked(2, 0); // CH2 shown again
        f->resize(900, 480);
        f->Osc.OsciChannels.Items[0].name1 = QStringLiteral("AI1");
        // The name was changed directly in the channel list, past the dialog that would set this
        // flag. Without the flag the close would not know that the channel file has to be written.
        t.W->Core.ChangeFlags |= ChangeFlag::OsciChannels;
        f->close();
        t.W->close();
        // The files are read after the main window is destroyed, so whatever it writes on closing
        // or in its destructor is included.
        t.W.reset();
        const QByteArray ini = ReadFile(t.appDir() + "Lst/SysSet.dll");
        // CH2, height and width carry the changes made above; the other keys must come through
        // unchanged. The lines are searched for one by one, so their order in the file does not
        // matter.
        for (const char* line : {"OsciCB_CH2=1", "Osci_Val1=4", "Osci_Val2=0", "OsciHeight=480",
                                 "OsciWidth=900", "OsciGrid=003C"})
            QVERIFY2(ini.contains(line), line);
        QVERIFY(ReadFile(t.appDir() + "Lst/OscillRec.dll").contains("\"name1\":\"AI1\""));
    }

    // Starts without a channel file: the list is empty, the failed read is logged under GetJSON,
    // and closing neither creates the file nor touches the settings.
    void nothingWrittenWhenNothingChanged() {
        TWindow t;
        QFile::remove(t.appDir() + "Lst/OscillRec.dll");
        TOscillF* f = t.open();
        QCOMPARE(f->Osc.OsciChannels.size(), 0);
        QCOMPARE(t.W->Core.Comm.MessList.back().sName, QStringLiteral("GetJSON"));
        t.W->close();
        t.W.reset();
        QVERIFY(!QFile::exists(t.appDir() + "Lst/OscillRec.dll"));
        QCOMPARE(ReadFile(t.appDir() + "Lst/SysSet.dll"), settings(false));
    }

    void triggerNeedsADriveThatRecords() {
        TWindow t;
        TOscillF* f = t.open(0); // a KM410
        f->SB_trigger->click();
        QCOMPARE(t.Prompt.Messages, QStringList{"此变频器没有触发功能！"});
        // The refusal comes before the dialog: the message is shown and no modal dialog has run.
        QCOMPARE(t.Prompt.ModalRuns, 0);
        f->close();

        TOscillF* g = t.open(1); // the KM52J
        QCOMPARE(g, f);
        t.Prompt.OnModal = [](QDialog& d) {
            auto& trigger = static_cast<TTriggerF&>(d);
            trigger.Edit3->setText(QStringLiteral("5.0"));
            trigger.CoB_CH->setCurrentIndex(1);
            // Typed, not applied with Enter: Start writes what the box shows, in µs.
            trigger.Edit1->setText(QStringLiteral("250"));
            [&] { QVERIFY(trigger.Label1->text().endsWith(QStringLiteral("µs"))); }();
            // Start has to take the texts from the boxes itself, as no Enter or focus change has
            // applied them.
            trigger.Button1->click();
            return d.result();
        };
        g->SB_trigger->click();
        // Still the one message of the KM410: the second drive was accepted without another.
        QCOMPARE(t.Prompt.Messages.size(), 1);
        QCOMPARE(g->Osc.TrigInterval, uint16_t(250));
        bool intervalWritten = false;
        // Looks through the queue, because the arming consists of several writes and other
        // requests may wait there too. Byte 1 is the function code, bytes 2 and 3 the register,
        // bytes 4 and 5 the value, high byte first: 250 is 0 and 250.
        const TCmdList& queued = t.W->Core.Comm.CmdList;
        for (int i = 0; i < queued.size(); ++i)
            intervalWritten |= queued[i][1] == 6 && (queued[i][2] << 8 | queued[i][3]) == 0x1103 &&
                               (queued[i][4] << 8 | queued[i][5]) == 250;
        QVERIFY(intervalWritten);
        QVERIFY(g->Osc.RecordWave && g->Timer1->isActive());
        QCOMPARE(g->But_OK->text(), QStringLiteral("停止"));
        QCOMPARE(g->Osc.TrigLevelRaw, uint16_t(2790));
        // Stopped before the drive answered.
        g->But_OK->click();
        QVERIFY(!g->Osc.RecordWave && !g->Timer1->isActive());
    }

    void saveAndOpenWaveFiles() {
        TWindow t;
        TOscillF* f = t.open();
        f->SB_Save->click();
        // takeLast removes the message it checks, so an empty list further down means that nothing
        // new was reported.
        QCOMPARE(t.Prompt.Messages.takeLast(), QStringLiteral("没有保存的波形！"));
        for (int i = 0; i < 600; ++i) f->Osc.AppendPoint(0, i / 10.0); // up to 59.9
        // 6000 ms over 600 points is 10 ms a point, the time base expected at the end, and gives
        // the label 6.0 s.
        f->Osc.DurationMs = 6000;
        t.Prompt.Files = {t.appDir() + "Data/w.d", t.appDir() + "Data/wave.dll"};
        f->SB_Save->click();
        QCOMPARE(t.Prompt.Messages.takeLast(), QStringLiteral("File name Length short"));
        f->SB_Save->click();
        QCOMPARE(t.Prompt.Messages.takeLast(),
                 QStringLiteral("CH1 有超出 -32.768 .. 32.767 的值，已按上下限保存。"
                                "要保存原值，请存为 .csv 文件。"));
        QVERIFY(QFile::exists(t.appDir() + "Data/wave.dll"));

        f->But_OK->click();
        t.Prompt.Files = {t.appDir() + "Data/wave.dll"};
        f->SB_Open->click();
        QCOMPARE(t.Prompt.Messages.takeLast(),
                 QStringLiteral("停止当前录波，才可以打开波形文件！"));
        f->But_OK->click();
        // The start of the recording emptied the curve, so the 600 points found below can only
        // have come from the file.
        QVERIFY(f->Osc.Curves[0].empty());

        t.Prompt.Files = {t.appDir() + "Lst/SysSet.dll", t.appDir() + "Data/wave.dll"};
        f->SB_Open->click();
        QCOMPARE(t.Prompt.Messages.takeLast(), QStringLiteral("不是波形文件：SysSet.dll"));
        f->SB_Open->click();
        QVERIFY(t.Prompt.Messages.isEmpty());
        QCOMPARE(f->Osc.Curves[0].size(), size_t(600));
        // The last point was 59.9; the .dll format stops at 32.767, as the message at saving said.
        QCOMPARE(f->Osc.Curves[0][599], 32.767);
        QCOMPARE(f->Chart1->graph(0)->dataCount(), 600);
        QCOMPARE(t.W->SBarPanels[6]->text(), QStringLiteral("CH1 Str Length=0"));
        QCOMPARE(f->Lab_Y->text(), QStringLiteral("6.0 s"));

        // Saved as .csv, every value comes back as it was, with the channel and time base.
        f->Osc.ClearCurve(0);
        // Filled again because the curve now holds the limited values read back from the .dll
        // file.
        for (int i = 0; i < 600; ++i) f->Osc.AppendPoint(0, i / 10.0);
        t.Prompt.Files = {t.appDir() + "Data/wave.csv"};
        f->SB_Save->click();
        QVERIFY(t.Prompt.Messages.isEmpty());
        f->Osc.ClearCurve(0);
        // Channel and time base are changed on purpose after saving: finding channel 4 and 10 ms
        // again shows that they were read from the .csv file.
        f->Osc.SetChannel(1, 0);
        f->Osc.MsPerPoint = 0;
        t.Prompt.Files = {t.appDir() + "Data/wave.csv"};
        f->SB_Open->click();
        QVERIFY2(t.Prompt.Messages.isEmpty(), qPrintable(t.Prompt.Messages.join('\n')));
        QCOMPARE(f->Osc.Item_I[0], uint8_t(4));
        QCOMPARE(f->Osc.Curves[0].size(), size_t(600));
        for (int i = 0; i < 600; ++i) QCOMPARE(f->Osc.Curves[0][i], i / 10.0);
        QCOMPARE(f->Osc.MsPerPoint, 10.0);
        QCOMPARE(f->Lab_Y->text(), QStringLiteral("6.0 s"));
    }

    void englishCaptions() {
        TWindow t(true);
        TOscillF* f = t.open();
        QCOMPARE(f->windowTitle(), QStringLiteral("oscilloscope  Fan device type:Fan  Address=1"));
        QCOMPARE(f->But_OK->text(), QStringLiteral("Start"));
        QCOMPARE(f->RadioButton1->text(), QStringLiteral("vertical"));
        QCOMPARE(f->RadioButton2->text(), QStringLiteral("level"));
        QCOMPARE(f->But_OK->toolTip(), QStringLiteral("开始录波"));
        f->But_OK->click();
        QCOMPARE(f->But_OK->text(), QStringLiteral("Stop"));
        f->But_OK->click();

        f->SB_trigger->click();
        QCOMPARE(t.Prompt.Messages.takeLast(), QStringLiteral("not have trigger function！"));
        // The trigger window exists even though the drive was refused, so its captions can be
        // checked without running it.
        QCOMPARE(f->TriggerF->windowTitle(), QStringLiteral("Trigger set"));
        QCOMPARE(f->TriggerF->Button1->text(), QStringLiteral("StartTrigger"));
        QCOMPARE(f->TriggerF->Label6->text(),
                 QStringLiteral("CH3 must be FIV3，CH4 must be speed"));
        f->SB_Save->click();
        QCOMPARE(t.Prompt.Messages.takeLast(), QStringLiteral("not have find wave！"));
        t.Prompt.OnModal = [](QDialog& d) {
            auto& set = static_cast<TOscillSetF&>(d);
            [&] {
                QCOMPARE(set.Label2->text(), QStringLiteral("Adjustable ratio"));
                QCOMPARE(set.Button2->text(), QStringLiteral("Save close"));
            }();
            return int(QDialog::Rejected);
        };
        Q_EMIT f->PGrid->cellDoubleClicked(1, 1);
        // The one run is the channel dialog's; the refused trigger did not count.
        QCOMPARE(t.Prompt.ModalRuns, 1);
    }
};

// Real widgets need a QApplication, which this macro creates; the guiless variant does not.
QTEST_MAIN(TestOscillWindow)
#include "test_oscill_window.moc"
