/*
 * Keeps an ordered list of fault rules and hands out the one that applies to a request. The
 * methods ending in Next each fill a rule and pass it to add(); take() and takeDelay() then search
 * the list through takeWhere(), which also counts the rule down. Rules are tried in the order they
 * were added, so an earlier broad rule wins over a later narrow one until it is used up. A rule
 * with a negative count never runs out and stays until clear().
 */
#include "devserver/fault_knobs.h"

namespace sondrix::devserver {

bool FaultRule::matches(const HttpRequest& request) const
{
    if (!method.isEmpty() && method != request.method) {
        return false;
    }
    const QString requestPath = request.path();
    if (path.endsWith(QLatin1Char('*'))) {
        return requestPath.startsWith(path.chopped(1));
    }
    return path == requestPath;
}

void FaultKnobs::failNext(const QByteArray& method, const QString& path, int status, const QByteArray& body, int count,
                          const QByteArray& contentType)
{
    FaultRule rule;
    rule.kind = FaultRule::Kind::Status;
    rule.method = method;
    rule.path = path;
    rule.status = status;
    rule.body = body;
    rule.remaining = count;
    rule.contentType = contentType;
    add(rule);
}

void FaultKnobs::delayNext(const QByteArray& method, const QString& path, std::chrono::milliseconds delay, int count)
{
    FaultRule rule;
    rule.kind = FaultRule::Kind::Delay;
    rule.method = method;
    rule.path = path;
    rule.delay = delay;
    rule.remaining = count;
    add(rule);
}

void FaultKnobs::dropNext(const QByteArray& method, const QString& path, int count)
{
    FaultRule rule;
    rule.kind = FaultRule::Kind::Drop;
    rule.method = method;
    rule.path = path;
    rule.remaining = count;
    add(rule);
}

void FaultKnobs::truncateNext(const QByteArray& method, const QString& path, int count)
{
    FaultRule rule;
    rule.kind = FaultRule::Kind::Truncate;
    rule.method = method;
    rule.path = path;
    rule.remaining = count;
    add(rule);
}

void FaultKnobs::stallNext(const QByteArray& method, const QString& path, int count)
{
    FaultRule rule;
    rule.kind = FaultRule::Kind::Stall;
    rule.method = method;
    rule.path = path;
    rule.remaining = count;
    add(rule);
}

void FaultKnobs::stallBodyNext(const QByteArray& method, const QString& path, int count)
{
    FaultRule rule;
    rule.kind = FaultRule::Kind::StallBody;
    rule.method = method;
    rule.path = path;
    rule.remaining = count;
    add(rule);
}

void FaultKnobs::rewriteNext(const QByteArray& method, const QString& path,
                             std::function<void(const HttpRequest&, HttpResponse&)> rewrite, int count)
{
    FaultRule rule;
    rule.kind = FaultRule::Kind::Rewrite;
    rule.method = method;
    rule.path = path;
    rule.rewrite = std::move(rewrite);
    rule.remaining = count;
    add(rule);
}

void FaultKnobs::add(const FaultRule& rule)
{
    // A count of 0 must not get into the list: takeWhere() removes a rule only as it steps from 1
    // to 0, so such a rule would apply for good.
    if (rule.remaining != 0) {
        rules_.append(rule);
    }
}

void FaultKnobs::clear()
{
    rules_.clear();
}

std::optional<FaultRule> FaultKnobs::take(const HttpRequest& request)
{
    return takeWhere(request, false);
}

std::optional<FaultRule> FaultKnobs::takeDelay(const HttpRequest& request)
{
    return takeWhere(request, true);
}

std::optional<FaultRule> FaultKnobs::takeWhere(const HttpRequest& request, bool delays)
{
    for (qsizetype i = 0; i < rules_.size(); ++i) {
        FaultRule& rule = rules_[i];
        if ((rule.kind == FaultRule::Kind::Delay) != delays || !rule.matches(request)) {
            continue;
        }
        // The copy is taken before the count goes down, since removeAt() leaves the reference
        // dangling. With a count of 2 the first match leaves 1 and the second removes the rule.
        FaultRule found = rule;
        if (rule.remaining > 0 && --rule.remaining == 0) {
            rules_.removeAt(i);
        }
        return found;
    }
    return std::nullopt;
}

}  // namespace sondrix::devserver
