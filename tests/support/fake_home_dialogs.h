#pragma once
// The home page's dialogs as the controller tests see them: every call is
// recorded, and the answers are set by the test.

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QStringList>

#include "home/dialogs.h"

// One progress window: its file, its Cancel, what it was told, whether it is open.
struct ProgressRecord {
    QString fileName;
    std::function<void()> cancel;
    std::vector<std::pair<qint64, qint64>> bytes;
    bool open = true;
};

class FakeProgress : public ExportProgress {
public:
    explicit FakeProgress(ProgressRecord& record) : _record(record) {}
    ~FakeProgress() override { _record.open = false; }
    void setBytes(qint64 written, qint64 total) override { _record.bytes.emplace_back(written, total); }

private:
    ProgressRecord& _record;
};

class FakeDialogs : public HomeDialogs {
public:
    std::optional<QString> askSavePath(const QString& folder, const QString& proposed) override {
        proposedFolders << folder;
        proposedNames << proposed;
        return savePath;
    }
    void showAbout(const AboutContent& content, std::function<void()> onTap) override {
        abouts.push_back(content);
        tap = std::move(onTap);
    }
    bool confirmClearCache(const ClearCacheContent& content) override {
        clearCacheTitles << content.title;
        return clear;
    }
    void showError(const QString& message, const QString& detail) override { errors << message + u'|' + detail; }
    void showMessage(const QString& message) override { messages << message; }
    std::unique_ptr<ExportProgress> showProgress(const QString& fileName, std::function<void()> onCancel) override {
        progress.push_back(std::make_unique<ProgressRecord>(ProgressRecord{fileName, std::move(onCancel), {}}));
        return std::make_unique<FakeProgress>(*progress.back());
    }

    QStringList proposedFolders;
    QStringList proposedNames;
    std::optional<QString> savePath;
    std::vector<AboutContent> abouts;
    std::function<void()> tap;
    QStringList clearCacheTitles;
    bool clear = false;
    QStringList errors;
    QStringList messages;
    std::vector<std::unique_ptr<ProgressRecord>> progress;
};
