#include "picturestream.h"
#include "decodermodule.h"
#include "snapshotstream.h"
#include "streamrules.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

#include <mutex>

using namespace Qt::StringLiterals;

namespace {
struct TDecoderModule {
    TCreatePictureStream Create = nullptr;
    QString Error;
};

// Once per process; the module stays loaded, as FFmpeg keeps state in it.
const TDecoderModule &DecoderModule() {
    static TDecoderModule module;
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        const QStringList paths = {QCoreApplication::applicationDirPath() + u'/' +
                                       QStringLiteral(TELLVANE_LIVEPICTURE_INSTALLED_MODULE),
                                   QStringLiteral(TELLVANE_LIVEPICTURE_BUILT_MODULE)};
        for (const QString &path : paths) {
            if (!QFileInfo::exists(path))
                continue;
            // Never unloaded: the library object may go, the mapping stays.
            QLibrary library(path);
            if (!library.load()) {
                module.Error = library.errorString();
                return;
            }
            module.Create =
                reinterpret_cast<TCreatePictureStream>(library.resolve(kCreatePictureStream));
            if (!module.Create)
                module.Error = library.errorString();
            return;
        }
        module.Error = u"No picture decoder module in "_s + paths.join(u", "_s);
    });
    return module;
}

// The stream for the address opened: pictures polled over http(s) by the
// camera's own HTTP client, rtsp:// by the decoder module, which is loaded
// only then. Each kind's stream is made on its first use and kept.
class TChosenStream final : public TPictureStream {
public:
    explicit TChosenStream(TPictureNotify notify)
        : FNotify(std::move(notify)) {}

    void Open(const QString &address, const QString &user, const QString &password) override {
        if (TPictureStream *stream = Choose(address))
            stream->Open(address, user, password);
    }
    void OpenCamera(const QString &address, const QString &user, const QString &password,
                    const TCameraLogin &login) override {
        if (TPictureStream *stream = Choose(address))
            stream->OpenCamera(address, user, password, login);
    }
    void Close() override {
        if (FCurrent)
            FCurrent->Close();
        FState = {TPictureState::Closed, TPictureState::NoReason, State().LastFrame, {}};
        FCurrent = nullptr;
    }
    void SetTargetSize(const QSize &pixels) override {
        FTarget = pixels;
        if (FCurrent)
            FCurrent->SetTargetSize(pixels);
    }
    QImage TakeFrame() override { return FCurrent ? FCurrent->TakeFrame() : QImage(); }
    TPictureState State() const override { return FCurrent ? FCurrent->State() : FState; }

private:
    // The stream that opens address, with what was open closed; nullptr
    // when there is none, the state saying why.
    TPictureStream *Choose(const QString &address) {
        const QTime lastFrame = State().LastFrame;
        Close();
        const std::optional<TStreamAddress> checked = CheckStreamAddress(address, {}, {});
        if (!checked) {
            // Nothing makes such an address allowed later; no decoder ever sees it.
            return Refuse({TPictureState::Refused, TPictureState::NotAllowed, lastFrame, {}});
        }
        std::unique_ptr<TPictureStream> &stream = checked->Polled ? FPolled : FDecoded;
        if (!stream && checked->Polled) {
            stream = std::make_unique<TSnapshotStream>(FNotify);
        } else if (!stream) {
            const TDecoderModule &module = DecoderModule();
            if (!module.Create)
                return Refuse(
                    {TPictureState::Refused, TPictureState::NoReason, lastFrame, module.Error});
            stream.reset(module.Create(FNotify));
        }
        FCurrent = stream.get();
        FCurrent->SetTargetSize(FTarget);
        return FCurrent;
    }

    TPictureStream *Refuse(const TPictureState &state) {
        FState = state;
        FNotify();
        return nullptr;
    }

    const TPictureNotify FNotify;
    TPictureState FState; // while no stream is open
    QSize FTarget;
    std::unique_ptr<TPictureStream> FPolled;
    std::unique_ptr<TPictureStream> FDecoded;
    TPictureStream *FCurrent = nullptr;
};
} // namespace

std::unique_ptr<TPictureStream> MakePictureStream(TPictureNotify notify,
                                                  [[maybe_unused]] QString *error) {
    return std::make_unique<TChosenStream>(std::move(notify));
}
