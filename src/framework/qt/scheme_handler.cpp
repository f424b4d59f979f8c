/*
 * Serves the page's files to the web engine: a GET for the application's host is looked up by
 * path, and a policy that comes with the asset is written into its HTML.
 */
#include "framework/qt/scheme_handler.h"

#include <QBuffer>
#include <QUrl>
#include <QWebEngineUrlRequestJob>

#include "framework/app_context.h"

namespace quarn::framework::qt {

std::string with_policy_meta(std::string html, const std::string& policy) {
  std::string escaped;
  // A bare double quote would end the content attribute early and cut the policy short.
  for (char c : policy) escaped += c == '"' ? std::string("&quot;") : std::string(1, c);
  std::string meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"" + escaped + "\">";
  // The tag goes right after "<head>" (6 characters), because a meta policy does not govern
  // content that precedes it.
  auto head = html.find("<head>");
  if (head != std::string::npos)
    html.insert(head + 6, meta);
  else
    html.insert(0, meta);
  return html;
}

SchemeHandler::SchemeHandler(const AssetSet& assets, std::string csp, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), assets_(assets), csp_(std::move(csp)) {}

void SchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (url.host() != QLatin1String(kAppHost) || job->requestMethod() != "GET") {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  auto served = serve_asset(assets_, url.path(QUrl::FullyEncoded).toStdString(), csp_);
  if (!served) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  std::string body =
      served->csp ? with_policy_meta(std::move(served->body), *served->csp) : std::move(served->body);
  // The engine reads the buffer after this function returns, so the job owns it and deletes it.
  auto* buffer = new QBuffer(job);
  buffer->setData(QByteArray(body.data(), static_cast<qsizetype>(body.size())));
  buffer->open(QIODevice::ReadOnly);
  job->reply(QByteArray::fromStdString(served->mime), buffer);
}

}  // namespace quarn::framework::qt
