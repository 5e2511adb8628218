#pragma once

// What the tests that drive a real X server share: a server of their own and
// the keyboard's mapping.

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

template <typename T> using TReply = std::unique_ptr<T, decltype(&std::free)>;

// Xvfb on the first free display from firstDisplay to lastDisplay; -displayfd
// prints the number once the server accepts clients, and only when the display
// is its own. Display() is empty without one.
class TXvfb {
public:
    TXvfb(int firstDisplay, int lastDisplay) {
        using namespace Qt::Literals::StringLiterals;
        const QString xvfb = QStandardPaths::findExecutable(u"Xvfb"_s);
        if (xvfb.isEmpty())
            return;
        FServer.setStandardErrorFile(QProcess::nullDevice());
        for (int number = firstDisplay; number <= lastDisplay && FDisplay.isEmpty(); ++number) {
            FServer.start(xvfb, {u":%1"_s.arg(number), u"-nolisten"_s, u"tcp"_s, u"-screen"_s,
                                 u"0"_s, u"1280x800x24"_s, u"-displayfd"_s, u"1"_s});
            QElapsedTimer waited;
            waited.start();
            while (FServer.state() != QProcess::NotRunning && !FServer.canReadLine() &&
                   waited.elapsed() < 10000)
                FServer.waitForReadyRead(100);
            if (FServer.canReadLine() && FServer.readLine().trimmed().toInt() == number)
                FDisplay = u":%1"_s.arg(number);
            else
                Stop();
        }
    }
    ~TXvfb() { Stop(); }
    TXvfb(const TXvfb &) = delete;
    TXvfb &operator=(const TXvfb &) = delete;

    const QString &Display() const { return FDisplay; }

private:
    void Stop() {
        FServer.terminate();
        if (!FServer.waitForFinished(3000)) {
            FServer.kill();
            FServer.waitForFinished(3000);
        }
    }

    QProcess FServer;
    QString FDisplay;
};

// The X keycode that types this key symbol, 0 if none does.
inline xcb_keycode_t KeycodeOf(xcb_connection_t *connection, xcb_keysym_t keysym) {
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const TReply<xcb_get_keyboard_mapping_reply_t> mapping(
        xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr),
        &std::free);
    if (!mapping)
        return 0;
    const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perKey = mapping->keysyms_per_keycode;
    for (int code = 0; code < count; ++code)
        for (int column = 0; column < perKey; ++column)
            if (keysyms[code * perKey + column] == keysym)
                return xcb_keycode_t(setup->min_keycode + code);
    return 0;
}
