#include "camerastatus.h"

#include "application.h"
#include "fleet.h"
#include "i18n.h"
#include "station.h"

#include <QStatusBar>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

const int StoredMessageMs = 4000;
const std::chrono::seconds NoticeHeld{4};

// The camera counts the commands it could not send; the window words the
// count in the operator's language. The rest of its lines stay as they are.
QString WordedErrorLine(const QString &line) {
    const qsizetype stamp = std::min<qsizetype>(line.size(), 9); // "hh:mm:ss "
    if (const std::optional<int> count = NotSentCount(QStringView(line).sliced(stamp)))
        return line.first(stamp) + TrCount(u"main.notsent"_s, *count);
    return line;
}

} // namespace

TCameraStatus::TCameraStatus(QStatusBar &bar, TCameraFleet &fleet, QObject *parent)
    : QObject(parent)
    , FBar(bar)
    , FFleet(fleet) {
    connect(&fleet, &TCameraFleet::ErrorLine, this,
            Guarded([this](const TStation *station, const QString &line) {
                // A keyring line stays readable for a while: the refusals it explains follow at
                // once.
                if (std::chrono::steady_clock::now() >= FNoticeHeldUntil)
                    Show(*station, WordedErrorLine(line));
            }));
    connect(&fleet, &TCameraFleet::Notice, this,
            Guarded([this](const TStation *station, const QString &line) {
                Show(*station, line);
                FNoticeHeldUntil = std::chrono::steady_clock::now() + NoticeHeld;
            }));
    connect(&fleet, &TCameraFleet::PresetStored, this,
            Guarded([this](const TStation *station, int preset) {
                Show(*station, TrFmt(u"main.preset.stored"_s, {preset}), StoredMessageMs);
            }));
    connect(&fleet, &TCameraFleet::Recovered, this,
            Guarded([this](const TStation *station) { ClearOf(station); }));
    connect(&fleet, &TCameraFleet::StationForgotten, this,
            Guarded([this](const TStation *station) { ClearOf(station); }));
    connect(&fleet, &TCameraFleet::LinkChanged, this,
            Guarded([this](int index) { LinkChanged(index); }));
}

void TCameraStatus::Show(const TStation &station, const QString &line, int timeoutMs) {
    const bool kept = timeoutMs == 0;
    const QString text = Text(station, line);
    FBar.showMessage(text, timeoutMs);
    FBar.setToolTip(kept ? text : QString());
    FFrom = kept ? &station : nullptr;
    FLine = kept ? line : QString();
    FLink = station.Link().State;
}

void TCameraStatus::Rename() {
    if (!FFrom)
        return;
    const QString text = Text(*FFrom, FLine);
    FBar.showMessage(text);
    FBar.setToolTip(text);
}

QString TCameraStatus::Text(const TStation &station, const QString &line) const {
    // Whose it is, whichever camera is selected when it is read.
    return FFleet.Count() == 1 ? line : station.DisplayName() + u": "_s + line;
}

void TCameraStatus::Clear() {
    FBar.clearMessage();
    FBar.setToolTip(QString());
    FFrom = nullptr;
    FLine.clear();
}

void TCameraStatus::ClearOf(const TStation *station) {
    if (station == FFrom)
        Clear();
}

void TCameraStatus::LinkChanged(int index) {
    // A line from before the camera answered again, a refused login's once
    // another is taken too, is over.
    const TStation &station = FFleet.Station(index);
    if (&station == FFrom && FLink != TCameraLink::Answering &&
        station.Link().State == TCameraLink::Answering)
        Clear();
}
