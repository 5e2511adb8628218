#include "devicepresence.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using TFiles = QMap<QString, QByteArray>;

namespace {
// A udev entry as udevd writes it for an input device.
QByteArray Entry(const QByteArray &properties) {
    return "I:4242\nE:ID_INPUT=1\n" + properties + "G:seat\nQ:seat\nV:1\n";
}

bool Make(const QString &folder, const TFiles &files) {
    if (!QDir().mkpath(folder))
        return false;
    for (auto it = files.begin(); it != files.end(); ++it) {
        QFile file(folder + u'/' + it.key());
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size())
            return false;
    }
    return true;
}
} // namespace

// The check that keeps SDL unloaded, on fixture folders in place of
// /dev/input and /run/udev/data.
class TestDevicePresence : public QObject {
    Q_OBJECT

private slots:
    void present_data();
    void present();
};

void TestDevicePresence::present_data() {
    QTest::addColumn<TFiles>("devInput");
    QTest::addColumn<bool>("hasUdev");
    QTest::addColumn<TFiles>("udev");
    QTest::addColumn<bool>("expected");

    const TFiles events{{u"event0"_s, {}}, {u"mice"_s, {}}};
    QTest::newRow("nothing") << TFiles{} << true << TFiles{} << false;
    QTest::newRow("keyboard and mouse only")
        << events << true
        << TFiles{{u"c13:64"_s, Entry("E:ID_INPUT_KEYBOARD=1\n")},
                  {u"c13:63"_s, Entry("E:ID_INPUT_MOUSE=1\n")}}
        << false;
    QTest::newRow("joystick in udev") << events << true
                                      << TFiles{{u"c13:63"_s, Entry("E:ID_INPUT_MOUSE=1\n")},
                                                {u"c13:64"_s, Entry("E:ID_INPUT_JOYSTICK=1\n")}}
                                      << true;
    QTest::newRow("joystick line last, no newline")
        << TFiles{} << true << TFiles{{u"c13:64"_s, "E:ID_INPUT=1\nE:ID_INPUT_JOYSTICK=1"}} << true;
    // The line beyond the first piece read, and across its end.
    for (const int before : {500, 505, 511, 2000}) {
        const QByteArray filler = "E:X=" + QByteArray(before - 5, 'x') + '\n';
        QTest::addRow("joystick line at %d", before)
            << TFiles{} << true << TFiles{{u"c13:64"_s, filler + "E:ID_INPUT_JOYSTICK=1\n"}}
            << true;
    }
    QTest::newRow("only part of a line")
        << TFiles{} << true
        << TFiles{{u"c13:64"_s, Entry("E:ID_INPUT_JOYSTICK=10\nE:XE:ID_INPUT_JOYSTICK=1\n")},
                  {u"c13:65"_s, Entry("E:ID_INPUT_JOYSTICK=0\nE:ID_INPUT_JOYSTICK\n")}}
        << false;
    QTest::newRow("joystick line outside the input devices")
        << TFiles{} << true
        << TFiles{{u"c189:1"_s, Entry("E:ID_INPUT_JOYSTICK=1\n")},
                  {u"+input:input5"_s, Entry("E:ID_INPUT_JOYSTICK=1\n")}}
        << false;
    QTest::newRow("js node") << TFiles{{u"js0"_s, {}}} << true << TFiles{} << true;
    QTest::newRow("js node, no udev") << TFiles{{u"js0"_s, {}}} << false << TFiles{} << true;
    // Not a device: the buttons cannot be asked for.
    QTest::newRow("event node not a device, no udev") << events << false << TFiles{} << false;
    QTest::newRow("no folders at all") << TFiles{} << false << TFiles{} << false;
}

void TestDevicePresence::present() {
    QFETCH(TFiles, devInput);
    QFETCH(bool, hasUdev);
    QFETCH(TFiles, udev);
    QFETCH(bool, expected);
    const QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString input = root.filePath(u"input"_s);
    const QString data = root.filePath(u"udev/data"_s);
    if (!devInput.isEmpty())
        QVERIFY(Make(input, devInput));
    if (hasUdev)
        QVERIFY(Make(data, udev));
    QCOMPARE(JoystickDevicePresent(input, data), expected);
}

QTEST_GUILESS_MAIN(TestDevicePresence)
#include "tst_devicepresence.moc"
