/*
 * Parses the query of a PTZ request into a PtzCommand and turns a command back into the camera's
 * words. The query is split on '&', the second part is looked up in actionWords, and the action
 * then decides how many further parts must follow and what range each number may take. number()
 * checks each numeric part. describe() indexes the same table by the action, which the
 * compile-time check keeps in step with PtzAction.
 */
#include "ptzcommand.h"

#include <QByteArray>
#include <QList>

#include <array>
#include <cstddef>

using namespace Qt::StringLiterals;

namespace camsim {

namespace {

// Without a speed the camera zooms and focuses at its default.
constexpr int kDefaultSpeed = 2;

struct ActionWord {
    QByteArrayView word;
    PtzAction action;
};

// In the order of PtzAction, so that an action indexes its word.
constexpr std::array actionWords{
    ActionWord{"up", PtzAction::Up},
    ActionWord{"down", PtzAction::Down},
    ActionWord{"left", PtzAction::Left},
    ActionWord{"right", PtzAction::Right},
    ActionWord{"leftup", PtzAction::LeftUp},
    ActionWord{"rightup", PtzAction::RightUp},
    ActionWord{"leftdown", PtzAction::LeftDown},
    ActionWord{"rightdown", PtzAction::RightDown},
    ActionWord{"ptzstop", PtzAction::PtzStop},
    ActionWord{"zoomin", PtzAction::ZoomIn},
    ActionWord{"zoomout", PtzAction::ZoomOut},
    ActionWord{"zoomstop", PtzAction::ZoomStop},
    ActionWord{"focusin", PtzAction::FocusIn},
    ActionWord{"focusout", PtzAction::FocusOut},
    ActionWord{"focusstop", PtzAction::FocusStop},
    ActionWord{"poscall", PtzAction::PosCall},
    ActionWord{"posset", PtzAction::PosSet},
    ActionWord{"home", PtzAction::Home},
};

// Proves at compile time that entry i holds action i; an action added or moved without its word in
// the same place stops the build, since wordFor indexes the table by the action.
static_assert([] {
    for (std::size_t i = 0; i < actionWords.size(); ++i) {
        if (static_cast<std::size_t>(actionWords[i].action) != i)
            return false;
    }
    return true;
}());

// Linear, exact and case-sensitive match; an unknown word gives nothing, so the caller refuses the
// query.
std::optional<PtzAction> actionFor(QByteArrayView word) {
    for (const auto &entry : actionWords) {
        if (entry.word == word)
            return entry.action;
    }
    return std::nullopt;
}

// Valid for every enumerator, as the check above proves; the word is a view of the table's
// literal.
QByteArrayView wordFor(PtzAction action) {
    return actionWords[static_cast<std::size_t>(action)].word;
}

// Plain decimal digits only, as the client writes them: no sign, no spaces,
// no leading zeros.
std::optional<int> number(QByteArrayView text, int low, int high) {
    // At most three digits keeps the value within 999, so it cannot overflow; "0" alone passes,
    // but "05" and "007" are refused.
    if (text.isEmpty() || text.size() > 3 || (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // For "24": 2, then 2*10+4 = 24.
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<int> presetNumber(QByteArrayView text) {
    // 90..99 call special functions on this camera family, which the simulator
    // does not have: refused, so that nobody relies on storing there.
    if (auto preset = number(text, 0, 89))
        return preset;
    // Second range: "95" fails both ranges, while "100" fails the first and passes here.
    return number(text, 100, 254);
}

// Zoom and focus: the word alone, or with a speed 0..7.
std::optional<PtzCommand> withSpeed(const QList<QByteArray> &parts, PtzCommand command,
                                    int PtzCommand::*speedField) {
    // Only "ptzcmd" and the word, e.g. "ptzcmd&zoomin", so the default speed applies.
    if (parts.size() == 2) {
        command.*speedField = kDefaultSpeed;
        return command;
    }
    if (parts.size() != 3)
        return std::nullopt;
    const auto speed = number(parts[2], 0, 7);
    if (!speed)
        return std::nullopt;
    command.*speedField = *speed;
    return command;
}

} // namespace

std::optional<PtzCommand> parsePtzQuery(QByteArrayView query) {
    // Empty parts are kept, so "ptzcmd&up&&2" gives an empty pan part, which number() refuses.
    const QList<QByteArray> parts = query.toByteArray().split('&');
    if (parts.size() < 2 || parts[0] != "ptzcmd")
        return std::nullopt;
    const auto action = actionFor(parts[1]);
    if (!action)
        return std::nullopt;

    PtzCommand command{.action = *action};
    switch (*action) {
    case PtzAction::Up:
    case PtzAction::Down:
    case PtzAction::Left:
    case PtzAction::Right:
    case PtzAction::LeftUp:
    case PtzAction::RightUp:
    case PtzAction::LeftDown:
    case PtzAction::RightDown:
    // Moves need both speeds from 1; a stop also allows 0. For example, "ptzcmd&up&3&2" gives pan
    // 3 and tilt 2, while "ptzcmd&up&0&2" is refused.
    case PtzAction::PtzStop: {
        // The camera's documentation also stops with "ptzstop" alone and "ptzstop&0&0".
        const bool stop = *action == PtzAction::PtzStop;
        if (stop && parts.size() == 2)
            return command;
        if (parts.size() != 4)
            return std::nullopt;
        const auto pan = number(parts[2], stop ? 0 : 1, 24);
        const auto tilt = number(parts[3], stop ? 0 : 1, 20);
        if (!pan || !tilt)
            return std::nullopt;
        command.panSpeed = *pan;
        command.tiltSpeed = *tilt;
        return command;
    }
    case PtzAction::ZoomIn:
    case PtzAction::ZoomOut:
    case PtzAction::ZoomStop:
        // The member pointer picks the field that withSpeed fills, so zoom and focus share one
        // parser.
        return withSpeed(parts, command, &PtzCommand::zoomSpeed);
    case PtzAction::FocusIn:
    case PtzAction::FocusOut:
    case PtzAction::FocusStop:
        return withSpeed(parts, command, &PtzCommand::focusSpeed);
    case PtzAction::PosCall:
    case PtzAction::PosSet: {
        // Exactly "ptzcmd", the word and one preset, e.g. "ptzcmd&poscall&5".
        if (parts.size() != 3)
            return std::nullopt;
        const auto preset = presetNumber(parts[2]);
        if (!preset)
            return std::nullopt;
        command.preset = *preset;
        return command;
    }
    case PtzAction::Home:
        if (parts.size() != 2)
            return std::nullopt;
        return command;
    }
    // Every enumerator returns in the switch, so only a value outside PtzAction reaches here.
    Q_UNREACHABLE();
    return std::nullopt;
}

// Writes the word followed by the fields of its action. For example, zoomin with speed 2 gives
// "zoomin 2", and a bare "ptzstop" gives "ptzstop 0 0", because its speeds keep their zero
// defaults.
QString describe(const PtzCommand &command) {
    const QString word = QString::fromLatin1(wordFor(command.action));
    switch (command.action) {
    case PtzAction::ZoomIn:
    case PtzAction::ZoomOut:
    case PtzAction::ZoomStop:
        return word % u' ' % QString::number(command.zoomSpeed);
    case PtzAction::FocusIn:
    case PtzAction::FocusOut:
    case PtzAction::FocusStop:
        return word % u' ' % QString::number(command.focusSpeed);
    case PtzAction::PosCall:
    case PtzAction::PosSet:
        return word % u' ' % QString::number(command.preset);
    case PtzAction::Home:
        return word;
    // The eight moves and ptzstop, each with pan and tilt.
    default:
        return word % u' ' % QString::number(command.panSpeed) % u' ' %
               QString::number(command.tiltSpeed);
    }
}

} // namespace camsim
