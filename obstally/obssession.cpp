#include "obssession.h"

using namespace Qt::StringLiterals;

namespace {
const QString kSceneListType = u"GetSceneList"_s;
const QString kGroupListType = u"GetGroupList"_s;
const QString kInputListType = u"GetInputList"_s;
const QString kStudioModeType = u"GetStudioModeEnabled"_s;
const QString kSceneItemsType = u"GetSceneItemList"_s;
const QString kGroupItemsType = u"GetGroupSceneItemList"_s;

// Batch ids: the reading's number after what it reads.
QString BatchId(QStringView what, int fetch) {
    return what + u'-' + QString::number(fetch);
}

template <typename T> const T *DataOf(const TObsResponse &response) {
    return response.Succeeded ? std::get_if<T>(&response.Data) : nullptr;
}
} // namespace

TObsSession::TObsSession(QString password)
    : FPassword(std::move(password)) {}

TObsSession::TStep TObsSession::Receive(QByteArrayView text) {
    TStep step;
    std::variant<TObsMessage, TObsMalformed> read = ReadObsMessage(text);
    if (const TObsMalformed *malformed = std::get_if<TObsMalformed>(&read)) {
        step.End = TObsSessionEnd::Malformed;
        step.Why = malformed->Why;
        return step;
    }
    Handle(std::get<TObsMessage>(read), step);
    return step;
}

void TObsSession::Handle(const TObsMessage &message, TStep &step) {
    const auto end = [&step](TObsSessionEnd why, const QString &words) {
        step.End = why;
        step.Why = words;
    };
    if (!FHello) {
        const TObsHello *hello = std::get_if<TObsHello>(&message);
        if (!hello)
            return end(TObsSessionEnd::Malformed, u"no Hello first"_s);
        if (hello->RpcVersion < kObsRpcVersion)
            return end(TObsSessionEnd::Unsupported,
                       u"protocol version "_s + QString::number(hello->RpcVersion));
        FHello = true;
        step.Send.append(ObsIdentify(
            hello->AuthRequired ? ObsAuthentication(FPassword, hello->Salt, hello->Challenge)
                                : QByteArray()));
        return;
    }
    if (!FIdentified) {
        const TObsIdentified *identified = std::get_if<TObsIdentified>(&message);
        if (!identified)
            return end(TObsSessionEnd::Malformed, u"no Identified after the login"_s);
        if (identified->RpcVersion != kObsRpcVersion)
            return end(TObsSessionEnd::Unsupported,
                       u"protocol version "_s + QString::number(identified->RpcVersion));
        FIdentified = true;
        Fetch(step);
        return;
    }
    if (const auto *batch = std::get_if<TObsBatchResponse>(&message)) {
        if (FFetching && batch->Id == BatchId(u"scenes", FFetch))
            ScenesRead(*batch, step);
        else if (FFetching && batch->Id == BatchId(u"items", FFetch))
            ItemsRead(*batch, step);
    } else if (const auto *program = std::get_if<TObsProgramChanged>(&message)) {
        FProgramScene = program->Scene;
        FProgramSwitched = FFetching;
        Resolve(step);
    } else if (const auto *preview = std::get_if<TObsPreviewChanged>(&message)) {
        // Outside studio mode OBS may still name a preview scene; nothing shows it.
        if (FStudioMode)
            FPreviewScene = preview->Scene;
        FPreviewSwitched = FFetching;
        Resolve(step);
    } else if (const auto *studio = std::get_if<TObsStudioModeChanged>(&message)) {
        FStudioMode = studio->Enabled;
        if (!FStudioMode)
            FPreviewScene.clear();
        Resolve(step);
        // The preview scene it starts with comes with the next reading.
        if (FStudioMode)
            Refetch(step);
    } else if (const auto *shown = std::get_if<TObsItemShown>(&message)) {
        TObsSceneItem *item = Item(shown->Scene, shown->Id);
        if (item) {
            item->Enabled = shown->Enabled;
            Resolve(step);
        }
        // What is being read may be older than this.
        if (!item || FFetching)
            Refetch(step);
    } else if (std::holds_alternative<TObsScenesChanged>(message)) {
        Refetch(step);
    } else if (std::holds_alternative<TObsExiting>(message)) {
        end(TObsSessionEnd::Exiting, u"OBS is shutting down"_s);
    }
}

TObsSceneItem *TObsSession::Item(const QString &scene, qint64 id) {
    const auto items = FScenes.find(scene);
    if (items == FScenes.end())
        return nullptr;
    const auto item = std::find_if(items->begin(), items->end(),
                                   [id](const TObsSceneItem &each) { return each.Id == id; });
    return item == items->end() ? nullptr : &*item;
}

void TObsSession::Fetch(TStep &step) {
    ++FFetch;
    FFetching = true;
    FStale = false;
    FProgramSwitched = false;
    FPreviewSwitched = false;
    step.Send.append(ObsRequestBatch(BatchId(u"scenes", FFetch), {{kSceneListType, {}, {}},
                                                                  {kGroupListType, {}, {}},
                                                                  {kInputListType, {}, {}},
                                                                  {kStudioModeType, {}, {}}}));
}

void TObsSession::Refetch(TStep &step) {
    if (FFetching)
        FStale = true;
    else
        Fetch(step);
}

void TObsSession::ScenesRead(const TObsBatchResponse &batch, TStep &step) {
    FRead = {};
    FReadGroups.clear();
    FReadInputs.clear();
    FReadStudioMode = false;
    bool listed = false;
    for (const TObsResponse &result : batch.Results) {
        if (const auto *scenes = DataOf<TObsSceneList>(result)) {
            FRead = *scenes;
            listed = true;
        } else if (const auto *groups = DataOf<TObsGroupList>(result)) {
            FReadGroups = groups->Groups;
        } else if (const auto *inputs = DataOf<TObsInputList>(result)) {
            FReadInputs = inputs->Inputs;
        } else if (const auto *studio = DataOf<TObsStudioMode>(result)) {
            FReadStudioMode = studio->Enabled;
        }
    }
    if (!listed) {
        // A scene collection being switched answers so; its change event reads again.
        FFetching = false;
        return;
    }
    QList<TObsRequest> requests;
    for (const QString &scene : std::as_const(FRead.Scenes))
        requests.append({kSceneItemsType, scene, scene});
    for (const QString &group : std::as_const(FReadGroups))
        requests.append({kGroupItemsType, group, group});
    step.Send.append(ObsRequestBatch(BatchId(u"items", FFetch), requests));
}

void TObsSession::ItemsRead(const TObsBatchResponse &batch, TStep &step) {
    FScenes.clear();
    for (const TObsResponse &result : batch.Results) {
        if (const auto *items = DataOf<TObsItemList>(result))
            FScenes.insert(result.Id, items->Items);
    }
    FStudioMode = FReadStudioMode;
    FReadInputs.sort();
    FReadInputs.removeDuplicates();
    step.InputsChanged = FReadInputs != FInputs;
    FInputs = FReadInputs;
    if (!FProgramSwitched)
        FProgramScene = FRead.Program;
    if (!FPreviewSwitched)
        FPreviewScene = FRead.Preview;
    if (!FStudioMode)
        FPreviewScene.clear();
    FFetching = false;
    const bool wasKnown = FKnown;
    FKnown = true;
    Resolve(step);
    step.ShownChanged = step.ShownChanged || !wasKnown;
    if (FStale)
        Fetch(step);
}

void TObsSession::Resolve(TStep &step) {
    if (!FKnown)
        return;
    QSet<QString> program = ObsShownSources(FScenes, FProgramScene);
    QSet<QString> preview = ObsShownSources(FScenes, FPreviewScene);
    if (program == FProgram && preview == FPreview)
        return;
    FProgram = std::move(program);
    FPreview = std::move(preview);
    step.ShownChanged = true;
}
