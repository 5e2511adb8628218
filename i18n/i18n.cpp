#include "i18n.h"

#include <QLocale>

#include <array>

using namespace Qt::Literals::StringLiterals;

TLanguage CurrentLanguage = lngDE;
std::function<void()> OnLanguageChanged;

namespace {

// Indexed by TLanguage: German, English, Polish.
using TLangText = std::array<QStringView, 3>;

struct TStringEntry {
    QStringView Key;
    TLangText Texts;
};

// Searched in this order; the first equal key wins.
constexpr auto Translations = std::to_array<TStringEntry>({
    {u"app.title", {u"Kamerasteuerung", u"Camera control", u"Sterowanie kamer\u0105"}},
    {u"main.presets", {u"Positionen", u"Presets", u"Pozycje"}},
    {u"main.settings", {u"Einstellungen\u2026", u"Settings\u2026", u"Ustawienia\u2026"}},
    {u"main.fast", {u"Schnell", u"Fast", u"Szybko"}},
    {u"main.preset.default", {u"Position %d", u"Preset %d", u"Pozycja %d"}},
    {u"main.camera.default", {u"Kamera %d", u"Camera %d", u"Kamera %d"}},
    // A camera's name with its tally, as its button's accessible name says it.
    {u"main.tally.program", {u"%s, auf Sendung", u"%s, on air", u"%s, na antenie"}},
    {u"main.tally.preview", {u"%s, in der Vorschau", u"%s, on preview", u"%s, w podgl\u0105dzie"}},
    // The window's title while the selected camera is on air.
    {u"main.title.onair", {u"%s \u2013 auf Sendung", u"%s \u2013 on air", u"%s \u2013 na antenie"}},
    // %d: the port in [tally] tslPort.
    {u"main.tally.tsl.failed",
     {u"Tally: TSL-Port %d l\u00e4sst sich nicht \u00f6ffnen",
      u"Tally: TSL port %d cannot be opened", u"Tally: nie mo\u017cna otworzy\u0107 portu TSL %d"}},
    // %s: OBS's address, host:port.
    {u"main.tally.obs.lost",
     {u"Tally: OBS unter %s antwortet nicht", u"Tally: OBS at %s does not answer",
      u"Tally: OBS pod %s nie odpowiada"}},
    {u"main.tally.obs.password",
     {u"Tally: OBS unter %s lehnt das Passwort ab", u"Tally: OBS at %s refused the password",
      u"Tally: OBS pod %s odrzuci\u0142 has\u0142o"}},
    {u"main.tally.obs.unsupported",
     {u"Tally: unter %s antwortet kein OBS mit obs-websocket 5",
      u"Tally: what answers at %s is no OBS with obs-websocket 5",
      u"Tally: pod %s nie odpowiada OBS z obs-websocket 5"}},
    {u"main.tally.obs.nomodule",
     {u"Tally: die OBS-Verbindung l\u00e4sst sich nicht laden",
      u"Tally: the OBS connection cannot be loaded",
      u"Tally: nie mo\u017cna za\u0142adowa\u0107 po\u0142\u0105czenia z OBS"}},
    {u"main.preset.store",
     {u"Aktuelle Position als %s speichern", u"Store current position as %s",
      u"Zapisz bie\u017c\u0105c\u0105 pozycj\u0119 jako %s"}},
    {u"main.link.untried",
     {u"Noch nicht versucht", u"Not yet tried", u"Jeszcze nie pr\u00f3bowano"}},
    {u"main.link.answering", {u"Kamera antwortet", u"Camera answering", u"Kamera odpowiada"}},
    {u"main.link.noanswer",
     {u"Keine Antwort seit %s", u"No answer since %s", u"Brak odpowiedzi od %s"}},
    {u"main.link.invalid",
     {u"Ung\u00fcltige Kameraadresse", u"Invalid camera address",
      u"Nieprawid\u0142owy adres kamery"}},
    {u"main.preset.stored", {u"Preset %d gespeichert", u"Preset %d stored", u"Preset %d zapisany"}},
    // A recall that a control surface sent through the control API.
    {u"main.preset.recalled.remote",
     {u"Preset %d abgerufen (Fernsteuerung)", u"Preset %d recalled (remote)",
      u"Preset %d wywo\u0142any (zdalnie)"}},
    // %d: the port; %s: why it cannot listen there.
    {u"main.remote.listenfailed",
     {u"Fernsteuerung nicht verf\u00fcgbar an Port %d: %s",
      u"Remote control cannot listen on port %d: %s",
      u"Zdalne sterowanie nie mo\u017ce nas\u0142uchiwa\u0107 na porcie %d: %s"}},
    // %d: how many commands a camera that did not answer kept from being sent.
    {u"main.notsent.one",
     {u"%d Befehl nicht gesendet: Die Kamera hat nicht geantwortet",
      u"%d command not sent: the camera did not answer",
      u"%d polecenie nie zosta\u0142o wys\u0142ane: kamera nie odpowiedzia\u0142a"}},
    {u"main.notsent.few",
     {u"%d Befehle nicht gesendet: Die Kamera hat nicht geantwortet",
      u"%d commands not sent: the camera did not answer",
      u"%d polecenia nie zosta\u0142y wys\u0142ane: kamera nie odpowiedzia\u0142a"}},
    {u"main.notsent.many",
     {u"%d Befehle nicht gesendet: Die Kamera hat nicht geantwortet",
      u"%d commands not sent: the camera did not answer",
      u"%d polece\u0144 nie zosta\u0142o wys\u0142anych: kamera nie odpowiedzia\u0142a"}},
    {u"main.pad.up", {u"Nach oben", u"Up", u"W g\u00f3r\u0119"}},
    {u"main.pad.down", {u"Nach unten", u"Down", u"W d\u00f3\u0142"}},
    {u"main.pad.left", {u"Nach links", u"Left", u"W lewo"}},
    {u"main.pad.right", {u"Nach rechts", u"Right", u"W prawo"}},
    {u"main.pad.leftup", {u"Nach links oben", u"Up left", u"W lewo w g\u00f3r\u0119"}},
    {u"main.pad.rightup", {u"Nach rechts oben", u"Up right", u"W prawo w g\u00f3r\u0119"}},
    {u"main.pad.leftdown", {u"Nach links unten", u"Down left", u"W lewo w d\u00f3\u0142"}},
    {u"main.pad.rightdown", {u"Nach rechts unten", u"Down right", u"W prawo w d\u00f3\u0142"}},
    {u"main.pad.zoomin", {u"Heranzoomen", u"Zoom in", u"Przybli\u017c"}},
    {u"main.pad.zoomout", {u"Wegzoomen", u"Zoom out", u"Oddal"}},
    {u"main.pad.focusnear", {u"Fokus nah", u"Focus near", u"Ostro\u015b\u0107 bli\u017cej"}},
    {u"main.pad.focusfar", {u"Fokus fern", u"Focus far", u"Ostro\u015b\u0107 dalej"}},
    {u"main.pad.home", {u"Grundstellung", u"Home position", u"Pozycja wyj\u015bciowa"}},
    // %s: the action, then the keypad's key.
    {u"main.pad.tip",
     {u"%s (Ziffernblock %s)", u"%s (keypad %s)", u"%s (klawiatura numeryczna %s)"}},
    // %s: the action, the keypad's key, then the arrow key.
    {u"main.pad.tip.ctrl",
     {u"%s (Ziffernblock %s oder Strg+%s)", u"%s (keypad %s or Ctrl+%s)",
      u"%s (klawiatura numeryczna %s lub Ctrl+%s)"}},
    {u"main.link.lamp",
     {u"Kameraverbindung", u"Camera link", u"Po\u0142\u0105czenie z kamer\u0105"}},
    {u"settings.title", {u"Einstellungen", u"Settings", u"Ustawienia"}},
    {u"settings.hostname",
     {u"IP/Hostname der Kamera:", u"Camera IP/hostname:", u"IP/nazwa hosta kamery:"}},
    {u"settings.user", {u"Benutzername:", u"User name:", u"Nazwa u\u017cytkownika:"}},
    {u"settings.password", {u"Passwort:", u"Password:", u"Has\u0142o:"}},
    {u"settings.password.show", {u"Zeigen", u"Show", u"Poka\u017c"}},
    {u"settings.password.show.tip",
     {u"Zeigt das Passwort, solange die Taste gehalten wird",
      u"Shows the password while the button is held",
      u"Pokazuje has\u0142o, dop\u00f3ki przycisk jest wci\u015bni\u0119ty"}},
    {u"settings.keyring.missing",
     {u"Kein Schl\u00fcsselbund-Dienst: Das Passwort gilt nur bis zum Beenden.",
      u"No keyring service: the password is kept until Tellvane ends.",
      u"Brak us\u0142ugi p\u0119ku kluczy: has\u0142o jest pami\u0119tane do zamkni\u0119cia "
      u"programu."}},
    {u"settings.keyring.locked",
     {u"Der Schl\u00fcsselbund ist gesperrt: Das Passwort gilt nur bis zum Beenden.",
      u"The keyring is locked: the password is kept until Tellvane ends.",
      u"P\u0119k kluczy jest zablokowany: has\u0142o jest pami\u0119tane do zamkni\u0119cia "
      u"programu."}},
    {u"settings.keyring.silent",
     {u"Der Schl\u00fcsselbund antwortet nicht: Das Passwort gilt nur bis zum Beenden.",
      u"The keyring does not answer: the password is kept until Tellvane ends.",
      u"P\u0119k kluczy nie odpowiada: has\u0142o jest pami\u0119tane do zamkni\u0119cia "
      u"programu."}},
    // The status bar's, once: commands go on without the password meanwhile.
    {u"main.keyring.silent",
     {u"Der Schl\u00fcsselbund antwortet nicht", u"The keyring does not answer",
      u"P\u0119k kluczy nie odpowiada"}},
    // Where each camera's live picture comes from.
    {u"settings.picture", {u"Bild:", u"Picture:", u"Obraz:"}},
    {u"settings.picture.second", {u"Zweiter Stream", u"Second stream", u"Drugi strumie\u0144"}},
    {u"settings.picture.first", {u"Erster Stream", u"First stream", u"Pierwszy strumie\u0144"}},
    {u"settings.picture.other",
     {u"Andere RTSP-Adresse", u"Other RTSP address", u"Inny adres RTSP"}},
    {u"settings.picture.snapshots", {u"Einzelbilder", u"Snapshots", u"Pojedyncze zdj\u0119cia"}},
    {u"settings.picture.invalid",
     {u"Keine RTSP-Adresse: rtsp:// und ein Host, etwa rtsp://192.0.2.1:554/1.",
      u"Not an RTSP address: rtsp:// and a host, such as rtsp://192.0.2.1:554/1.",
      u"To nie jest adres RTSP: rtsp:// i host, np. rtsp://192.0.2.1:554/1."}},
    {u"main.link.refused",
     {u"Kamera lehnt Benutzername oder Passwort ab", u"Camera refuses the user name or password",
      u"Kamera odrzuca nazw\u0119 u\u017cytkownika lub has\u0142o"}},
    {u"main.link.unsupported",
     {u"Kamera verlangt eine nicht unterst\u00fctzte Anmeldung",
      u"Camera asks for an unsupported login",
      u"Kamera \u017c\u0105da nieobs\u0142ugiwanego logowania"}},
    // The live picture beside the pad.
    {u"main.picture", {u"Bild", u"Picture", u"Obraz"}},
    {u"picture.none", {u"Kein Bild", u"No picture", u"Brak obrazu"}},
    {u"picture.since", {u"Kein Bild seit %s", u"No picture since %s", u"Brak obrazu od %s"}},
    {u"picture.connecting",
     {u"Verbindung wird aufgebaut\u2026", u"Connecting\u2026", u"\u0141\u0105czenie\u2026"}},
    {u"picture.noanswer", {u"Keine Antwort", u"No answer", u"Brak odpowiedzi"}},
    {u"picture.ended", {u"Stream beendet", u"Stream ended", u"Strumie\u0144 zako\u0144czony"}},
    {u"picture.toolarge",
     {u"Stream zu gro\u00df", u"Stream too large", u"Strumie\u0144 jest za du\u017cy"}},
    {u"picture.unreadable",
     {u"Kein Bildstream", u"Not a picture stream", u"To nie jest strumie\u0144 obrazu"}},
    {u"picture.undecodable",
     {u"Die Kamera sendet ein Bild, das Tellvane nicht dekodieren kann",
      u"The camera sends a picture Tellvane cannot decode",
      u"Kamera wysy\u0142a obraz, kt\u00f3rego Tellvane nie potrafi zdekodowa\u0107"}},
    {u"picture.loginrefused", {u"Anmeldung abgelehnt", u"Login refused", u"Logowanie odrzucone"}},
    {u"picture.loginunsupported",
     {u"Nicht unterst\u00fctzte Anmeldung", u"Unsupported login",
      u"Nieobs\u0142ugiwane logowanie"}},
    {u"picture.notallowed",
     {u"Adresse nicht erlaubt", u"Address not allowed", u"Adres niedozwolony"}},
    {u"settings.presets", {u"Positionen:", u"Presets:", u"Pozycje:"}},
    {u"settings.preset.row", {u"Position %d", u"Preset %d", u"Pozycja %d"}},
    // The accessible names of a preset's fields.
    {u"settings.preset.row.name", {u"Position %d, Name", u"Preset %d name", u"Pozycja %d, nazwa"}},
    {u"settings.preset.row.shown",
     {u"Position %d angezeigt", u"Preset %d shown", u"Pozycja %d widoczna"}},
    {u"settings.active", {u"aktiv", u"active", u"aktywna"}},
    {u"settings.language", {u"Sprache:", u"Language:", u"J\u0119zyk:"}},
    {u"settings.ok", {u"OK", u"OK", u"OK"}},
    {u"settings.cancel", {u"Abbrechen", u"Cancel", u"Anuluj"}},
    {u"language.de", {u"Deutsch", u"Deutsch", u"Deutsch"}},
    {u"language.en", {u"English", u"English", u"English"}},
    {u"language.pl", {u"Polski", u"Polski", u"Polski"}},
    // A config.ini we neither read nor write; %s is its path.
    {u"config.notFile",
     {u"Datei \"%s\" konnte nicht gelesen werden: keine regul\u00e4re Datei. Tellvane l\u00e4sst "
      u"sie unver\u00e4ndert.",
      u"Could not read file \"%s\": not a regular file. Tellvane leaves it unchanged.",
      u"Nie mo\u017cna odczyta\u0107 pliku \"%s\": to nie jest zwyk\u0142y plik. Tellvane "
      u"pozostawia go bez zmian."}},
    {u"config.tooLarge",
     {u"Datei \"%s\" konnte nicht gelesen werden: gr\u00f6\u00dfer als %d Bytes. Tellvane "
      u"l\u00e4sst sie unver\u00e4ndert.",
      u"Could not read file \"%s\": larger than %d bytes. Tellvane leaves it unchanged.",
      u"Nie mo\u017cna odczyta\u0107 pliku \"%s\": jest wi\u0119kszy ni\u017c %d bajt\u00f3w. "
      u"Tellvane pozostawia go bez zmian."}},
    {u"config.notText",
     {u"Datei \"%s\" konnte nicht gelesen werden: kein UTF-8- oder UTF-16-Text. Tellvane "
      u"l\u00e4sst sie unver\u00e4ndert.",
      u"Could not read file \"%s\": not UTF-8 or UTF-16 text. Tellvane leaves it unchanged.",
      u"Nie mo\u017cna odczyta\u0107 pliku \"%s\": to nie jest tekst UTF-8 ani UTF-16. Tellvane "
      u"pozostawia go bez zmian."}},
    // A config.ini that could not be read or written; %s is its path or its directory's,
    // followed by the system's reason where it gave one.
    {u"config.unreadable",
     {u"Datei \"%s\" konnte nicht gelesen werden", u"Could not read file \"%s\"",
      u"Nie mo\u017cna odczyta\u0107 pliku \"%s\""}},
    {u"config.directoryNotCreated",
     {u"Verzeichnis \"%s\" konnte nicht angelegt werden", u"Could not create directory \"%s\"",
      u"Nie mo\u017cna utworzy\u0107 katalogu \"%s\""}},
    {u"config.fileNotCreated",
     {u"Datei \"%s\" konnte nicht angelegt werden", u"Could not create file \"%s\"",
      u"Nie mo\u017cna utworzy\u0107 pliku \"%s\""}},
    {u"config.fileNotWritten",
     {u"Datei \"%s\" konnte nicht geschrieben werden", u"Could not write file \"%s\"",
      u"Nie mo\u017cna zapisa\u0107 pliku \"%s\""}},
    {u"settings.speeds", {u"Geschwindigkeiten", u"Speeds", u"Pr\u0119dko\u015bci"}},
    {u"settings.speeds.slow", {u"Langsam", u"Slow", u"Wolno"}},
    {u"settings.speeds.fast", {u"Schnell", u"Fast", u"Szybko"}},
    {u"settings.speeds.pan", {u"Schwenken:", u"Pan:", u"Obr\u00f3t:"}},
    {u"settings.speeds.tilt", {u"Neigen:", u"Tilt:", u"Pochylenie:"}},
    {u"settings.speeds.zoom", {u"Zoom:", u"Zoom:", u"Zoom:"}},
    // The accessible names of the six speed fields.
    {u"settings.speeds.pan.slow",
     {u"Schwenkgeschwindigkeit, langsam", u"Pan speed, slow",
      u"Pr\u0119dko\u015b\u0107 obrotu, wolno"}},
    {u"settings.speeds.pan.fast",
     {u"Schwenkgeschwindigkeit, schnell", u"Pan speed, fast",
      u"Pr\u0119dko\u015b\u0107 obrotu, szybko"}},
    {u"settings.speeds.tilt.slow",
     {u"Neigegeschwindigkeit, langsam", u"Tilt speed, slow",
      u"Pr\u0119dko\u015b\u0107 pochylenia, wolno"}},
    {u"settings.speeds.tilt.fast",
     {u"Neigegeschwindigkeit, schnell", u"Tilt speed, fast",
      u"Pr\u0119dko\u015b\u0107 pochylenia, szybko"}},
    {u"settings.speeds.zoom.slow",
     {u"Zoomgeschwindigkeit, langsam", u"Zoom speed, slow",
      u"Pr\u0119dko\u015b\u0107 zoomu, wolno"}},
    {u"settings.speeds.zoom.fast",
     {u"Zoomgeschwindigkeit, schnell", u"Zoom speed, fast",
      u"Pr\u0119dko\u015b\u0107 zoomu, szybko"}},
    {u"settings.controller", {u"Gamecontroller", u"Game controller", u"Kontroler gier"}},
    {u"settings.controller.enabled", {u"Aktiviert", u"Enabled", u"W\u0142\u0105czony"}},
    {u"settings.controller.deadzone", {u"Totzone:", u"Deadzone:", u"Strefa martwa:"}},
    {u"settings.controller.invert",
     {u"Neigung umkehren", u"Invert tilt", u"Odwr\u00f3\u0107 pochylenie"}},
    {u"settings.controller.activeonly",
     {u"Nur wenn Tellvane das aktive Fenster ist", u"Only while Tellvane is the active window",
      u"Tylko gdy Tellvane jest aktywnym oknem"}},
    {u"settings.controller.none",
     {u"Kein Controller verbunden", u"No controller connected",
      u"Brak pod\u0142\u0105czonego kontrolera"}},
    {u"settings.controller.stick",
     {u"Stick: schwenken %d %%, neigen %d %%, Zoom %d %%",
      u"Stick: pan %d %%, tilt %d %%, zoom %d %%",
      u"Dr\u0105\u017cek: obr\u00f3t %d %%, pochylenie %d %%, zoom %d %%"}},
    // The control API: who may reach it, on which port, with which token.
    {u"settings.remote", {u"Fernsteuerung", u"Remote control", u"Zdalne sterowanie"}},
    {u"settings.remote.access", {u"Zugriff:", u"Access:", u"Dost\u0119p:"}},
    {u"settings.remote.access.off", {u"Aus", u"Off", u"Wy\u0142\u0105czony"}},
    {u"settings.remote.access.local",
     {u"Nur dieser Computer", u"This computer only", u"Tylko ten komputer"}},
    {u"settings.remote.access.network", {u"Das Netzwerk", u"The network", u"Sie\u0107"}},
    {u"settings.remote.port", {u"Port:", u"Port:", u"Port:"}},
    {u"settings.remote.token", {u"Zugangstoken:", u"Access token:", u"Token dost\u0119pu:"}},
    {u"settings.remote.token.show", {u"Zeigen", u"Show", u"Poka\u017c"}},
    {u"settings.remote.token.show.tip",
     {u"Zeigt das Token, solange die Taste gehalten wird",
      u"Shows the token while the button is held",
      u"Pokazuje token, dop\u00f3ki przycisk jest wci\u015bni\u0119ty"}},
    // The accessible names of the buttons beside the token.
    {u"settings.remote.token.show.name",
     {u"Zugangstoken zeigen", u"Show the access token", u"Poka\u017c token dost\u0119pu"}},
    {u"settings.remote.token.copy", {u"Kopieren", u"Copy", u"Kopiuj"}},
    {u"settings.remote.token.copy.name",
     {u"Zugangstoken kopieren", u"Copy the access token", u"Kopiuj token dost\u0119pu"}},
    {u"settings.remote.token.new", {u"Neues Token", u"New token", u"Nowy token"}},
    {u"settings.remote.token.loading",
     {u"Das Token wird aus dem Schl\u00fcsselbund gelesen\u2026",
      u"Reading the token from the keyring\u2026",
      u"Odczytywanie tokenu z p\u0119ku kluczy\u2026"}},
    {u"settings.remote.token.replaced",
     {u"Das neue Token gilt ab OK; das bisherige wird dann abgelehnt.",
      u"The new token takes effect with OK; the previous one is refused from then on.",
      u"Nowy token obowi\u0105zuje od OK; poprzedni jest od tej chwili odrzucany."}},
    {u"settings.remote.keyring.missing",
     {u"Kein Schl\u00fcsselbund-Dienst: Das Token gilt nur bis zum Beenden.",
      u"No keyring service: the token is kept until Tellvane ends.",
      u"Brak us\u0142ugi p\u0119ku kluczy: token jest pami\u0119tany do zamkni\u0119cia "
      u"programu."}},
    {u"settings.remote.keyring.locked",
     {u"Der Schl\u00fcsselbund ist gesperrt: Das Token gilt nur bis zum Beenden.",
      u"The keyring is locked: the token is kept until Tellvane ends.",
      u"P\u0119k kluczy jest zablokowany: token jest pami\u0119tany do zamkni\u0119cia "
      u"programu."}},
    {u"settings.remote.keyring.silent",
     {u"Der Schl\u00fcsselbund antwortet nicht: Das Token gilt nur bis zum Beenden.",
      u"The keyring does not answer: the token is kept until Tellvane ends.",
      u"P\u0119k kluczy nie odpowiada: token jest pami\u0119tany do zamkni\u0119cia "
      u"programu."}},
    // The accessible name of the list of cameras.
    {u"settings.cameras", {u"Kameras", u"Cameras", u"Kamery"}},
    {u"settings.camera.add", {u"Hinzuf\u00fcgen", u"Add", u"Dodaj"}},
    {u"settings.camera.remove", {u"Entfernen", u"Remove", u"Usu\u0144"}},
    {u"settings.camera.up", {u"Nach oben", u"Move up", u"W g\u00f3r\u0119"}},
    {u"settings.camera.down", {u"Nach unten", u"Move down", u"W d\u00f3\u0142"}},
    {u"settings.camera.name", {u"Name:", u"Name:", u"Nazwa:"}},
    // %d: the camera's place in the list, from 1.
    {u"settings.camera.default", {u"Kamera %d", u"Camera %d", u"Kamera %d"}},
    {u"settings.host.invalid",
     {u"Keine g\u00fcltige Kameraadresse: eine IP-Adresse oder ein Hostname, wahlweise mit "
      u":Port.",
      u"Not a valid camera address: an IP address or a host name, optionally with :port.",
      u"Nieprawid\u0142owy adres kamery: adres IP lub nazwa hosta, opcjonalnie z :portem."}},
    {u"main.preset.updatePicture",
     {u"Bild aktualisieren", u"Update picture", u"Od\u015bwie\u017c obraz"}},
    {u"main.preset.forgetPicture", {u"Bild entfernen", u"Forget picture", u"Usu\u0144 obraz"}},
    {u"presetpicture.noPreset", {u"Keine Position %d", u"No preset %d", u"Brak pozycji %d"}},
    {u"presetpicture.tooLarge",
     {u"Das Bild ist gr\u00f6\u00dfer als %d KiB", u"The picture is larger than %d KiB",
      u"Obraz jest wi\u0119kszy ni\u017c %d KiB"}},
    {u"presetpicture.notJpeg",
     {u"Das Bild ist kein vollst\u00e4ndiges JPEG", u"The picture is not a whole JPEG",
      u"Obraz nie jest kompletnym plikiem JPEG"}},
    // %s: the file or folder, and why it could not be written.
    {u"presetpicture.notWritten",
     {u"Bild nicht gespeichert: %s", u"Picture not saved: %s", u"Nie zapisano obrazu: %s"}},
    // The presets past the first ten, and the field that recalls one by its number.
    {u"settings.morepresets", {u"Weitere Positionen:", u"More presets:", u"Wi\u0119cej pozycji:"}},
    {u"settings.morepresets.number", {u"Nr.", u"No.", u"Nr"}},
    {u"settings.morepresets.name", {u"Name", u"Name", u"Nazwa"}},
    {u"settings.morepresets.shown", {u"Taste", u"Button", u"Przycisk"}},
    {u"main.presetnumber", {u"Positionsnummer", u"Preset number", u"Numer pozycji"}},
    {u"main.presetnumber.nobutton",
     {u"Position %d hat keine Taste", u"Preset %d has no button", u"Pozycja %d nie ma przycisku"}},
    {u"main.presetnumber.reserved",
     {u"Positionen 90\u201399 sind reserviert", u"Presets 90\u201399 are reserved",
      u"Pozycje 90\u201399 s\u0105 zarezerwowane"}},
    // Why a camera's still picture did not come.
    {u"snapshot.noAddress",
     {u"Kein Bild von der Kamera: keine g\u00fcltige Kameraadresse",
      u"No picture from the camera: not a valid camera address",
      u"Brak obrazu z kamery: nieprawid\u0142owy adres kamery"}},
    {u"snapshot.noAnswer",
     {u"Kein Bild von der Kamera: keine Antwort innerhalb von 5 s",
      u"No picture from the camera: no answer within 5 s",
      u"Brak obrazu z kamery: brak odpowiedzi w ci\u0105gu 5 s"}},
    {u"snapshot.refused",
     {u"Kein Bild von der Kamera: Benutzername oder Passwort abgelehnt",
      u"No picture from the camera: user name or password refused",
      u"Brak obrazu z kamery: kamera odrzuca nazw\u0119 u\u017cytkownika lub has\u0142o"}},
    {u"snapshot.unsupported",
     {u"Kein Bild von der Kamera: sie verlangt eine nicht unterst\u00fctzte Anmeldung",
      u"No picture from the camera: it asks for an unsupported login",
      u"Brak obrazu z kamery: kamera \u017c\u0105da nieobs\u0142ugiwanego logowania"}},
    {u"snapshot.notFound",
     {u"Kein Bild von der Kamera: sie bietet kein Standbild an (404)",
      u"No picture from the camera: it offers no snapshot (404)",
      u"Brak obrazu z kamery: kamera nie udost\u0119pnia zdj\u0119cia (404)"}},
    // %d: the HTTP status code of the camera's reply.
    {u"snapshot.status",
     {u"Kein Bild von der Kamera: Antwort %d", u"No picture from the camera: it answered %d",
      u"Brak obrazu z kamery: odpowied\u017a %d"}},
    {u"snapshot.tooLarge",
     {u"Kein Bild von der Kamera: Das Bild ist zu gro\u00df",
      u"No picture from the camera: the picture is too large",
      u"Brak obrazu z kamery: obraz jest za du\u017cy"}},
    {u"snapshot.notJpeg",
     {u"Kein Bild von der Kamera: kein JPEG-Bild",
      u"No picture from the camera: not a JPEG picture",
      u"Brak obrazu z kamery: to nie jest obraz JPEG"}},
    // %s: the connection's failure, as the camera's error lines word it.
    {u"snapshot.failed",
     {u"Kein Bild von der Kamera: %s", u"No picture from the camera: %s",
      u"Brak obrazu z kamery: %s"}},
});

QString KindName(const TFormatArg &arg) {
    switch (arg.index()) {
    case 0:
        return QStringLiteral("an integer");
    case 1:
        return QStringLiteral("a text");
    default:
        return QStringLiteral("a floating-point number");
    }
}

// One arg() call: the format text may itself hold "%1".
[[noreturn]] void Fail(const QString &format, const QString &problem) {
    throw TFormatError(QStringLiteral("Format \"%1\": %2").arg(format, problem).toStdString());
}

// printf-style: %d integer, %s text, %f floating point (six decimals, "." as
// separator), %% a percent sign. No flags, width or precision: the table needs
// none, and anything else is a mismatch rather than a guess.
QString FormatDirectives(const QString &format, const std::vector<TFormatArg> &args) {
    QString result;
    std::size_t next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c != u'%') {
            result += c;
            continue;
        }
        if (++i == format.size())
            Fail(format, QStringLiteral("\"%\" at the end has no directive"));
        const QChar directive = format.at(i);
        if (directive == u'%') {
            result += u'%';
            continue;
        }
        const QString where = QStringLiteral("\"%") + directive +
                              QStringLiteral("\" at position ") + QString::number(i - 1);
        if (directive != u'd' && directive != u's' && directive != u'f')
            Fail(format, QStringLiteral("unknown directive ") + where);
        if (next == args.size())
            Fail(format, QStringLiteral("no argument for ") + where);
        const TFormatArg &arg = args[next];
        if (directive == u'd' && std::holds_alternative<int>(arg))
            result += QString::number(std::get<int>(arg));
        else if (directive == u's' && std::holds_alternative<QString>(arg))
            result += std::get<QString>(arg);
        else if (directive == u'f' && std::holds_alternative<double>(arg))
            result += QString::number(std::get<double>(arg), 'f', 6);
        else
            Fail(format, where + QStringLiteral(" does not take ") + KindName(arg) +
                             QStringLiteral(" (argument ") + QString::number(next + 1) + u')');
        ++next;
    }
    return result;
}

const TStringEntry *FindEntry(const QString &key) {
    for (const TStringEntry &entry : Translations) {
        if (key == entry.Key)
            return &entry;
    }
    return nullptr;
}

} // namespace

QString Tr(const QString &key) {
    const TStringEntry *entry = FindEntry(key);
    if (!entry)
        return key;
    // A value stored into CurrentLanguage from outside the enumeration reads as German.
    const int language =
        CurrentLanguage >= lngDE && CurrentLanguage <= lngPL ? CurrentLanguage : lngDE;
    return entry->Texts[language].toString();
}

QString TrFmt(const QString &key, const std::vector<TFormatArg> &args) {
    return FormatDirectives(Tr(key), args);
}

QString TrCount(const QString &key, int count) {
    const int ones = count % 10;
    const int tens = count % 100;
    const char16_t *form = u".many";
    if (count == 1)
        form = u".one";
    else if (CurrentLanguage == lngPL && ones >= 2 && ones <= 4 && (tens < 12 || tens > 14))
        form = u".few";
    return TrFmt(key + QStringView(form), {count});
}

QStringList TrFmtInEveryLanguage(const QString &key, const std::vector<TFormatArg> &args) {
    QStringList texts;
    for (const QStringView text : FindEntry(key)->Texts)
        texts.append(FormatDirectives(text.toString(), args));
    return texts;
}

void SetLanguage(TLanguage language) {
    if (language == CurrentLanguage)
        return;
    CurrentLanguage = language;
    // A copy, so that a listener may empty or replace the slot while it runs.
    const std::function<void()> listener = OnLanguageChanged;
    if (listener)
        listener();
}

TLanguage LanguageFromCode(const QString &code) {
    QString prefix = code.left(2);
    for (QChar &c : prefix) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    if (prefix == u"en")
        return lngEN;
    if (prefix == u"pl")
        return lngPL;
    return lngDE;
}

QString LanguageToCode(TLanguage language) {
    switch (language) {
    case lngEN:
        return QStringLiteral("en");
    case lngPL:
        return QStringLiteral("pl");
    default:
        return QStringLiteral("de");
    }
}

TLanguage DetectSystemLanguage() {
    const QLocale system = QLocale::system();
    // The C locale is a system that tells no language.
    if (system.language() == QLocale::C)
        return DetectSystemLanguage(QString(), QString());
    return DetectSystemLanguage(system.name(), QLocale::languageToCode(system.language()));
}

TLanguage DetectSystemLanguage(const QString &fullIdentifier, const QString &fallback) {
    return LanguageFromCode(fullIdentifier.isEmpty() ? fallback : fullIdentifier);
}
