#include "remotecommands.h"

#include "presetnumbers.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr unsigned Bit(TRemoteField field) {
    return 1u << unsigned(field);
}

constexpr unsigned Moving = Bit(TRemoteField::Direction) | Bit(TRemoteField::Lease);

const char *const FieldNames[] = {"camera", "preset", "direction", "pan", "tilt",
                                  "speed",  "lease",  "name",      "fast"};
constexpr int FieldCount = int(std::size(FieldNames));

// The direction words of each motion, in code order; the stop last.
const QStringList MoveWords = {u"up"_s,      u"down"_s,     u"left"_s,      u"right"_s, u"leftup"_s,
                               u"rightup"_s, u"leftdown"_s, u"rightdown"_s, u"stop"_s};
const QStringList ZoomWords = {u"in"_s, u"out"_s, u"stop"_s};
const QStringList FocusWords = {u"near"_s, u"far"_s, u"stop"_s};

// A field as it came: from a path or a query as text, from JSON as its value.
struct TGiven {
    QJsonValue Value;
    bool Text = false;
};
using TGivenFields = std::array<std::optional<TGiven>, FieldCount>;

// What a surface sent, as a refusal repeats it: never more than a line.
QString Shown(const QString &text) {
    const qsizetype most = 64;
    return text.size() <= most ? text : text.first(most) + u"\u2026"_s;
}

TRemoteError Error(int status, const QString &code, const QString &field, const QString &message) {
    return {status, code, field, message};
}

TRemoteError BadRequest(const QString &field, const QString &message) {
    return Error(400, u"bad_request"_s, field, message);
}

std::optional<TRemoteField> FieldNamed(QStringView name) {
    for (int i = 0; i < FieldCount; ++i)
        if (name == QLatin1StringView(FieldNames[i]))
            return TRemoteField(i);
    return std::nullopt;
}

// A field given where it can be: one the command takes, once.
std::optional<TRemoteError> Give(const TRemoteCommandForm &form, TGivenFields &given,
                                 const QString &name, TGiven value) {
    const std::optional<TRemoteField> field = FieldNamed(name);
    if (!field || !(form.Fields & Bit(*field)))
        return Error(400, u"unknown_field"_s, Shown(name),
                     u"The command "_s + QLatin1StringView(form.Name) + u" takes no field "_s +
                         Shown(name) + u'.');
    std::optional<TGiven> &slot = given[size_t(*field)];
    if (slot)
        return BadRequest(name, u"The field "_s + name + u" is given twice."_s);
    slot = std::move(value);
    return std::nullopt;
}

std::variant<int, TRemoteError> Integer(const TGiven &given, TRemoteField field, int min, int max) {
    const QString name = QLatin1StringView(RemoteFieldName(field));
    const QString range = QString::number(min) + u"\u2013"_s + QString::number(max);
    const TRemoteError outOfRange =
        Error(400, u"out_of_range"_s, name, u"The field "_s + name + u" must be " + range + u'.');
    double number = 0;
    if (given.Text) {
        const QString text = given.Value.toString();
        // Plain digits only: no sign, no spaces, no hex; long ones are out of range.
        if (text.isEmpty() ||
            !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return BadRequest(name, u"The field "_s + name + u" must be a whole number."_s);
        if (text.size() > 6)
            return outOfRange;
        number = text.toInt();
    } else {
        if (!given.Value.isDouble() || !std::isfinite(given.Value.toDouble()) ||
            std::trunc(given.Value.toDouble()) != given.Value.toDouble())
            return BadRequest(name, u"The field "_s + name + u" must be a whole number."_s);
        number = given.Value.toDouble();
    }
    if (number < min || number > max)
        return outOfRange;
    return int(number);
}

std::variant<QString, TRemoteError> Text(const TGiven &given, TRemoteField field) {
    const QString name = QLatin1StringView(RemoteFieldName(field));
    if (!given.Value.isString())
        return BadRequest(name, u"The field "_s + name + u" must be a string."_s);
    return given.Value.toString();
}

std::variant<bool, TRemoteError> Flag(const TGiven &given, TRemoteField field) {
    const QString name = QLatin1StringView(RemoteFieldName(field));
    if (!given.Text && given.Value.isBool())
        return given.Value.toBool();
    const QString text = given.Text ? given.Value.toString() : QString();
    if (text == u"on"_s || text == u"true"_s || text == u"1"_s)
        return true;
    if (text == u"off"_s || text == u"false"_s || text == u"0"_s)
        return false;
    return BadRequest(name, u"The field "_s + name + u" must be on or off."_s);
}

// The given fields as the command: each in its range, the required ones there.
std::variant<TRemoteCommand, TRemoteError> Command(const TRemoteCommandForm &form,
                                                   const TGivenFields &given) {
    TRemoteCommand command;
    command.Verb = form.Verb;
    std::optional<TRemoteError> failure;
    const auto take = [&](TRemoteField field, auto convert, auto &into) {
        const std::optional<TGiven> &value = given[size_t(field)];
        if (failure || !value)
            return;
        auto converted = convert(*value);
        if (auto *error = std::get_if<TRemoteError>(&converted))
            failure = *error;
        else
            into = std::move(std::get<0>(converted));
    };
    const auto integer = [](TRemoteField field, int min, int max) {
        return [=](const TGiven &value) {
            return Integer(value, field, min, max);
        };
    };
    std::optional<int> number;
    take(TRemoteField::Camera, integer(TRemoteField::Camera, 1, MaxCameras), number);
    if (number)
        command.Camera = *number;
    number.reset();
    take(TRemoteField::Preset, integer(TRemoteField::Preset, 0, LastPreset), number);
    if (number) {
        if (IsReservedPreset(*number))
            return Error(400, u"out_of_range"_s, u"preset"_s,
                         u"Presets 90\u201399 start the camera's special functions and are "
                         u"never sent."_s);
        command.Preset = *number;
    }
    const bool moves = form.Verb == TRemoteVerb::Move;
    take(TRemoteField::Pan, integer(TRemoteField::Pan, MinPanSpeed, MaxPanSpeed), command.Pan);
    take(TRemoteField::Tilt, integer(TRemoteField::Tilt, MinTiltSpeed, MaxTiltSpeed), command.Tilt);
    take(TRemoteField::Speed, integer(TRemoteField::Speed, MinZoomSpeed, MaxZoomSpeed),
         command.Speed);
    std::optional<int> lease;
    take(TRemoteField::Lease,
         integer(TRemoteField::Lease, int(MinLease.count()), int(MaxLease.count())), lease);
    if (lease)
        command.Lease = std::chrono::milliseconds(*lease);
    take(
        TRemoteField::Name, [](const TGiven &value) { return Text(value, TRemoteField::Name); },
        command.Name);
    take(
        TRemoteField::Fast, [](const TGiven &value) { return Flag(value, TRemoteField::Fast); },
        command.Fast);
    std::optional<QString> direction;
    take(
        TRemoteField::Direction,
        [](const TGiven &value) { return Text(value, TRemoteField::Direction); }, direction);
    if (failure)
        return *failure;

    const bool named = form.Verb == TRemoteVerb::Name;
    if (named && (command.Name.size() > MaxPresetNameLength ||
                  std::any_of(command.Name.begin(), command.Name.end(),
                              [](QChar c) { return c.category() == QChar::Other_Control; })))
        return Error(400, u"out_of_range"_s, u"name"_s,
                     u"A preset's name has at most 64 characters and no control characters."_s);
    if (direction) {
        const QStringList &words = moves                            ? MoveWords
                                   : form.Verb == TRemoteVerb::Zoom ? ZoomWords
                                                                    : FocusWords;
        const qsizetype code = words.indexOf(*direction);
        if (code < 0)
            return Error(400, u"out_of_range"_s, u"direction"_s,
                         u"The direction must be one of "_s + words.join(u", "_s) + u'.');
        if (moves)
            command.Code = TPanTiltCode(code);
        else if (form.Verb == TRemoteVerb::Zoom)
            command.Code = TZoomCode(code);
        else
            command.Code = TFocusCode(code);
    }
    // What the command cannot go without: its path's fields, a name's name, Fast's state.
    unsigned required = 0;
    switch (form.Verb) {
    case TRemoteVerb::Select:
        required = Bit(TRemoteField::Camera);
        break;
    case TRemoteVerb::Recall:
    case TRemoteVerb::Store:
        required = Bit(TRemoteField::Preset);
        break;
    case TRemoteVerb::Name:
        required = Bit(TRemoteField::Preset) | Bit(TRemoteField::Name);
        break;
    case TRemoteVerb::Move:
    case TRemoteVerb::Zoom:
    case TRemoteVerb::Focus:
        required = Bit(TRemoteField::Direction);
        break;
    case TRemoteVerb::Fast:
        required = Bit(TRemoteField::Fast);
        break;
    case TRemoteVerb::State:
    case TRemoteVerb::Cameras:
    case TRemoteVerb::Home:
    case TRemoteVerb::Stop:
        break;
    }
    for (int i = 0; i < FieldCount; ++i)
        if ((required & (1u << i)) && !given[size_t(i)]) {
            const QString name = QLatin1StringView(FieldNames[i]);
            return Error(400, u"missing_field"_s, name,
                         u"The command "_s + QLatin1StringView(form.Name) + u" needs the field "_s +
                             name + u'.');
        }
    return command;
}

// The fields of a JSON object, but the ones a message frames itself with.
std::optional<TRemoteError> GiveObject(const TRemoteCommandForm &form, TGivenFields &given,
                                       const QJsonObject &object, bool message) {
    for (auto entry = object.begin(); entry != object.end(); ++entry) {
        if (message && (entry.key() == u"id"_s || entry.key() == u"command"_s))
            continue;
        if (const auto error = Give(form, given, entry.key(), {entry.value(), false}))
            return error;
    }
    return std::nullopt;
}

std::variant<QJsonObject, TRemoteError> JsonObject(const QByteArray &bytes) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return Error(400, u"bad_json"_s, {},
                     u"The JSON does not parse: "_s + parseError.errorString() + u'.');
    if (!document.isObject())
        return Error(400, u"bad_json"_s, {}, u"The JSON must be an object."_s);
    return document.object();
}

std::variant<TRemoteCommand, TRemoteError> ParseRequest(const TRemoteCall &call) {
    if (!call.Path.startsWith(u'/'))
        return Error(404, u"not_found"_s, {}, u"No such path."_s);
    const QStringList segments = call.Path.mid(1).split(u'/');
    const TRemoteCommandForm *found = nullptr;
    QList<std::pair<QString, QString>> pathFields;
    for (const TRemoteCommandForm &form : RemoteCommands) {
        const QStringList pattern = QString::fromLatin1(form.Path).mid(1).split(u'/');
        if (pattern.size() != segments.size())
            continue;
        QList<std::pair<QString, QString>> fields;
        bool matches = true;
        for (qsizetype i = 0; i < pattern.size() && matches; ++i) {
            if (pattern[i].startsWith(u'{'))
                fields.append({pattern[i].mid(1, pattern[i].size() - 2), segments[i]});
            else
                matches = pattern[i] == segments[i];
        }
        if (matches) {
            found = &form;
            pathFields = fields;
            break;
        }
    }
    if (!found)
        return Error(404, u"not_found"_s, {}, u"No such path: "_s + Shown(call.Path) + u'.');
    const TRemoteCommandForm &form = *found;
    const bool get = call.Method == "GET";
    const bool post = call.Method == "POST";
    if (form.Action ? !post && !get : !get)
        return Error(405, u"method_not_allowed"_s, {},
                     form.Action ? u"An action is a POST."_s : u"A read is a GET."_s);
    // A page can make a browser send a GET with the operator's credentials in
    // a header; a token typed into the URL is the surface's own doing.
    if (form.Action && get && !call.TokenInQuery)
        return Error(405, u"method_not_allowed"_s, {},
                     u"An action by GET needs the token in the query; otherwise use POST."_s);
    TGivenFields given;
    for (const auto &[name, value] : pathFields)
        if (const auto error = Give(form, given, name, {value, true}))
            return *error;
    for (const auto &[name, value] : call.Query)
        if (const auto error = Give(form, given, name, {value, true}))
            return *error;
    if (!call.Body.trimmed().isEmpty()) {
        if (get)
            return BadRequest({}, u"A GET has no body."_s);
        const auto object = JsonObject(call.Body);
        if (const auto *error = std::get_if<TRemoteError>(&object))
            return *error;
        if (const auto error = GiveObject(form, given, std::get<QJsonObject>(object), false))
            return *error;
    }
    return Command(form, given);
}

std::variant<TRemoteCommand, TRemoteError> ParseMessage(const TRemoteCall &call, QJsonValue &id) {
    const auto parsed = JsonObject(call.Body);
    if (const auto *error = std::get_if<TRemoteError>(&parsed))
        return *error;
    const QJsonObject &object = std::get<QJsonObject>(parsed);
    const QJsonValue given = object.value(u"id"_s);
    if (!given.isUndefined() && !given.isDouble() && !given.isString())
        return BadRequest(u"id"_s, u"The id must be a number or a string."_s);
    id = given;
    const QJsonValue name = object.value(u"command"_s);
    if (name.isUndefined())
        return Error(400, u"missing_field"_s, u"command"_s, u"A message needs a command."_s);
    if (!name.isString())
        return BadRequest(u"command"_s, u"The command must be a string."_s);
    for (const TRemoteCommandForm &form : RemoteCommands) {
        if (name.toString() != QLatin1StringView(form.Name))
            continue;
        TGivenFields fields;
        if (const auto error = GiveObject(form, fields, object, true))
            return *error;
        return Command(form, fields);
    }
    return Error(400, u"unknown_command"_s, u"command"_s,
                 u"No such command: "_s + Shown(name.toString()) + u'.');
}

} // namespace

const std::array<TRemoteCommandForm, 12> RemoteCommands{{
    {TRemoteVerb::State, "state", "/state", false, 0},
    {TRemoteVerb::Cameras, "cameras", "/cameras", false, 0},
    {TRemoteVerb::Select, "select", "/cameras/{camera}/select", true, Bit(TRemoteField::Camera)},
    {TRemoteVerb::Recall, "recall", "/presets/{preset}/recall", true, Bit(TRemoteField::Preset)},
    {TRemoteVerb::Store, "store", "/presets/{preset}/store", true, Bit(TRemoteField::Preset)},
    {TRemoteVerb::Name, "name", "/presets/{preset}/name", true,
     Bit(TRemoteField::Preset) | Bit(TRemoteField::Name)},
    {TRemoteVerb::Home, "home", "/home", true, 0},
    {TRemoteVerb::Move, "move", "/move/{direction}", true,
     Moving | Bit(TRemoteField::Pan) | Bit(TRemoteField::Tilt)},
    {TRemoteVerb::Zoom, "zoom", "/zoom/{direction}", true, Moving | Bit(TRemoteField::Speed)},
    {TRemoteVerb::Focus, "focus", "/focus/{direction}", true, Moving | Bit(TRemoteField::Speed)},
    {TRemoteVerb::Stop, "stop", "/stop", true, 0},
    {TRemoteVerb::Fast, "fast", "/fast/{fast}", true, Bit(TRemoteField::Fast)},
}};

const char *RemoteFieldName(TRemoteField field) {
    return FieldNames[int(field)];
}

TParsedCall ParseRemoteCall(const TRemoteCall &call) {
    TParsedCall parsed;
    if (call.Kind == TRemoteCall::Message)
        parsed.Result = ParseMessage(call, parsed.Id);
    else
        parsed.Result = ParseRequest(call);
    return parsed;
}

TRemoteAnswer RemoteAnswer(const TRemoteCall &call, const QJsonValue &id, int status,
                           QJsonObject object) {
    if (call.Kind == TRemoteCall::Message) {
        object.insert(u"id"_s, id.isUndefined() ? QJsonValue(QJsonValue::Null) : id);
        object.insert(u"status"_s, status);
    }
    return {status, QJsonDocument(object).toJson(QJsonDocument::Compact)};
}

TRemoteAnswer RemoteErrorAnswer(const TRemoteCall &call, const QJsonValue &id,
                                const TRemoteError &error) {
    QJsonObject object{{u"error"_s, error.Code}, {u"message"_s, error.Message}};
    if (!error.Field.isEmpty())
        object.insert(u"field"_s, error.Field);
    return RemoteAnswer(call, id, error.Status, object);
}
