// The window shows tally as a real TSL listener hears it from the test's own
// datagrams: the camera bar's frames and accessible names, the picture's
// frame, the title; a source that fails says so once; none opens nothing.

#include "application.h"
#include "formSettings.h"
#include "i18n.h"
#include "pictureview.h"
#include "tallyframe.h"
#include "tslbytes.h"
#include "uitestsupport.h"

#include <QFile>
#include <QListWidget>
#include <QStatusBar>
#include <QUdpSocket>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr TTslLamp Off = TTslLamp::Off, Red = TTslLamp::Red, Green = TTslLamp::Green;
constexpr int Patience = 5000; // ms, for what arrives over loopback

QByteArray Packet(quint16 index, TTslLamp left) {
    return TslBytes(0, {{index, TslControl(left, TTslLamp::Off), "Cam"}});
}

// A UDP port free a moment ago, for the listener to take.
quint16 FreePort() {
    QUdpSocket probe;
    return probe.bind(QHostAddress::LocalHost, 0) ? probe.localPort() : 0;
}

// The pixel just inside the widget's top left corner, on its frame if it has one.
QColor Corner(QWidget *widget, QPoint inside = QPoint(1, 1)) {
    const QImage image = widget->grab().toImage();
    const qreal scale = image.devicePixelRatio();
    return image.pixelColor(QPoint(int(inside.x() * scale), int(inside.y() * scale)));
}

class TStubStream : public TPictureStream {
public:
    void Open(const QString &, const QString &, const QString &) override {}
    void Close() override {}
    void SetTargetSize(const QSize &) override {}
    QImage TakeFrame() override { return {}; }
    TPictureState State() const override { return {}; }
};

} // namespace

class TestTallyView : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void windowShowsWhatTslSays_data();
    void windowShowsWhatTslSays();
    void camerasMovedInTheSettingsKeepTheirTally();
    void takenPortIsSaidOnce();
    void withoutSourceNothingOpens();

private:
    // Two cameras, One and Two, answering to TSL indexes 1 and 2, then the given lines.
    bool WriteConfig(const QByteArray &tally);
    bool Send(const QByteArray &packet);
    QPushButton *CameraButton(int number) const;

    std::unique_ptr<TMainFormHarness> H;
    std::unique_ptr<TFakeCamera> FSecond;
    quint16 FPort = 0;
};

void TestTallyView::init() {
    H = std::make_unique<TMainFormHarness>();
    FSecond = std::make_unique<TFakeCamera>();
    H->Pictures = [](TPictureNotify, QString *) {
        return std::make_unique<TStubStream>();
    };
    FPort = FreePort();
    QVERIFY(FPort != 0);
}

void TestTallyView::cleanup() {
    H.reset();
    FSecond.reset();
}

bool TestTallyView::WriteConfig(const QByteArray &tally) {
    return H->WriteConfig(
        "[cameras]\nname1=One\n[camera.tally]\ntslIndex=1\n[camera2]\nname=Two\nhost=" +
        FSecond->host().toUtf8() + "\n[camera2.tally]\ntslIndex=2\n" + tally +
        "[preview]\nshown=1\n[ui]\nlanguage=en\n");
}

bool TestTallyView::Send(const QByteArray &packet) {
    QUdpSocket sender;
    return sender.writeDatagram(packet, QHostAddress::LocalHost, FPort) == packet.size();
}

QPushButton *TestTallyView::CameraButton(int number) const {
    return H->Form->findChild<QPushButton *>(u"btnCamera"_s + QString::number(number));
}

void TestTallyView::windowShowsWhatTslSays_data() {
    QTest::addColumn<TTslLamp>("first");
    QTest::addColumn<TTslLamp>("second");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("onAir");
    QTest::newRow("first on air") << Red << Off << QStringList{u"One, on air"_s, u"Two"_s} << true;
    QTest::newRow("second on preview")
        << Off << Green << QStringList{u"One"_s, u"Two, on preview"_s} << false;
    QTest::newRow("second on air, first on preview")
        << Green << Red << QStringList{u"One, on preview"_s, u"Two, on air"_s} << false;
    QTest::newRow("both off") << Off << Off << QStringList{u"One"_s, u"Two"_s} << false;
}

void TestTallyView::windowShowsWhatTslSays() {
    QFETCH(TTslLamp, first);
    QFETCH(TTslLamp, second);
    QFETCH(QStringList, names);
    QFETCH(bool, onAir);
    QVERIFY(WriteConfig("[tally]\ntslPort=" + QByteArray::number(FPort) + "\ntslTransport=udp\n"));
    QVERIFY(H->Start());
    auto *picture = H->Form->findChild<TPictureView *>();
    QVERIFY(picture);
    const QImage before = CameraButton(1)->grab().toImage();
    const QSize barSize = CameraButton(1)->size();
    const QString title = Tr(u"app.title"_s);
    QCOMPARE(H->Form->windowTitle(), title);

    // Each sent until it is heard: the listener opens after the first frame.
    const auto lamp = [](TTslLamp said) {
        return said == Red ? TTally::Program : said == Green ? TTally::Preview : TTally::Off;
    };
    QTRY_VERIFY_WITH_TIMEOUT(Send(Packet(1, first)) && Send(Packet(2, second)) &&
                                 CameraButton(1)->accessibleName() == names[0] &&
                                 CameraButton(2)->accessibleName() == names[1] &&
                                 picture->Tally() == lamp(first),
                             Patience);
    for (int number : {1, 2}) {
        QPushButton *button = CameraButton(number);
        const TTally tally = lamp(number == 1 ? first : second);
        const QColor frame = TallyFrameColour(tally);
        if (frame.isValid()) {
            QCOMPARE(Corner(button), frame);
        } else {
            QVERIFY(Corner(button) != TallyFrameColour(TTally::Program));
            QVERIFY(Corner(button) != TallyFrameColour(TTally::Preview));
        }
        // The frame takes no room: the row stays as it was.
        QCOMPARE(button->size(), barSize);
    }
    // Off looks as no tally at all, pixel for pixel.
    if (first == Off)
        QCOMPARE(CameraButton(1)->grab().toImage(), before);
    const QPoint pictureCorner = picture->PictureRect().topLeft() + QPoint(1, 1);
    const QColor pictureFrame = TallyFrameColour(lamp(first));
    if (pictureFrame.isValid())
        QCOMPARE(Corner(picture, pictureCorner), pictureFrame);
    else
        QCOMPARE(Corner(picture, pictureCorner), QColor(32, 32, 32));
    QCOMPARE(H->Form->windowTitle(), onAir ? title + u" \u2013 on air"_s : title);

    // The picture and the title follow the selection.
    QTest::mouseClick(CameraButton(2), Qt::LeftButton);
    QTRY_VERIFY(CameraButton(2)->isChecked());
    QTRY_COMPARE(picture->Tally(), lamp(second));
    QCOMPARE(H->Form->windowTitle(), second == Red ? title + u" \u2013 on air"_s : title);
}

void TestTallyView::camerasMovedInTheSettingsKeepTheirTally() {
    QVERIFY(WriteConfig("[tally]\ntslPort=" + QByteArray::number(FPort) + "\ntslTransport=udp\n"));
    QVERIFY(H->Start());
    QTRY_VERIFY_WITH_TIMEOUT(
        Send(Packet(2, Red)) && CameraButton(2)->accessibleName() == u"Two, on air"_s, Patience);
    // The second camera moves up: it is now the first, and still answers to index 2.
    WhenModal<TFormSettings>([](TFormSettings *dialog) {
        dialog->findChild<QListWidget *>(u"lstCameras"_s)->setCurrentRow(1);
        QTest::mouseClick(dialog->findChild<QPushButton *>(u"btnCameraUp"_s), Qt::LeftButton);
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    QTest::mouseClick(H->Control<QPushButton>(u"btnSettings"_s), Qt::LeftButton);
    QTRY_VERIFY(ReadFile(H->Home.ConfigFile()).contains("[camera.tally]\ntslIndex=2"));
    QTRY_VERIFY_WITH_TIMEOUT(
        Send(Packet(2, Red)) && CameraButton(1)->accessibleName() == u"Two, on air"_s, Patience);
    QCOMPARE(CameraButton(2)->accessibleName(), u"One"_s);
}

void TestTallyView::takenPortIsSaidOnce() {
    QUdpSocket taken;
    QVERIFY(taken.bind(QHostAddress::LocalHost, FPort, QAbstractSocket::DontShareAddress));
    QVERIFY(WriteConfig("[tally]\ntslPort=" + QByteArray::number(FPort) + "\ntslTransport=udp\n"));
    QStringList lines;
    QVERIFY(H->Start());
    auto *bar = H->Form->findChild<QStatusBar *>();
    connect(bar, &QStatusBar::messageChanged, this, [&](const QString &line) {
        if (!line.isEmpty())
            lines.append(line);
    });
    const QString failure = u"Tally: TSL port %1 cannot be opened"_s.arg(FPort);
    QTRY_COMPARE(bar->currentMessage(), failure);
    // The settings' OK with the same tally keeps the source, and says nothing again.
    WhenModal<TFormSettings>(
        [](TFormSettings *dialog) { QTest::keyClick(dialog, Qt::Key_Return); });
    QTest::mouseClick(H->Control<QPushButton>(u"btnSettings"_s), Qt::LeftButton);
    QTest::qWait(100);
    QCOMPARE(lines.count(failure), 0);
    QCOMPARE(bar->currentMessage(), failure);
}

void TestTallyView::withoutSourceNothingOpens() {
    QVERIFY(WriteConfig({}));
    QVERIFY(H->Start());
    QTest::qWait(100);
    // The listener would have taken the port: it is still free.
    QUdpSocket probe;
    QVERIFY(probe.bind(QHostAddress::Any, FPort, QAbstractSocket::DontShareAddress));
    QFile maps(u"/proc/self/maps"_s);
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY(!mapped.contains("WebSockets"));
    QVERIFY(!mapped.contains("obstally"));
    QCOMPARE(H->Form->windowTitle(), Tr(u"app.title"_s));
    QCOMPARE(CameraButton(1)->accessibleName(), u"One"_s);
}

int main(int argc, char **argv) {
    TApplication application(argc, argv);
    QApplication::setApplicationName(u"Tellvane"_s);
    TestTallyView test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_tallyview.moc"
