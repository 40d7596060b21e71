#pragma once
// Which devices a page may use. A service page's first request for a feature
// (camera, microphone, screen, notifications) asks the user through
// PermissionQuestions, one question at a time; the answer is kept for that
// origin and feature in config.ini and used from then on, until Clear cache.
// Any other page, a frame of another origin inside a service page and any
// other feature (location among them) are refused without asking.

#include <QString>
#include <QStringList>
#include <optional>

#include "engine/web_view.h"

class SitePermissions {
public:
    // Answers at once from what is known, else once the user has answered.
    static void decide(const PermissionRequest& request, WebViewDecisions::PermissionAnswer answer);

    // The name a feature's answer is kept under; "" for one never asked for.
    static QString featureName(PermissionResourceType resource);
    // The question for these features ("camera", "microphone"...), translated.
    static QString questionText(const QStringList& features);

private:
    static std::optional<bool> _remembered(const QString& origin, const QStringList& features);
    static void _askNext();
    static void _answered(const QString& origin, const QStringList& features, std::optional<bool> allowed);
};
