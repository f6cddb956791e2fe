/*
 * Turns one incoming JSON-RPC body at a time into calls on the workspace and into bodies handed to
 * send_. handle() parses the message, dispatches on its method and converts between the protocol's
 * UTF-16 positions and the byte columns the workspace uses. Opening or changing a document stores
 * its text first and then publishes diagnostics, so the diagnosis sees the new text. Diagnostics
 * go out as notifications without an id, while answers repeat the id of their request. The result
 * of handle() tells the caller whether to carry on, and the shutdown flag it sets later decides
 * the exit code.
 */
#include "lsp_server.h"

#include <nlohmann/json.hpp>

#include "lsp_document.h"

namespace tools::track::lsp {
namespace {

using nlohmann::json;

constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;

// The JSON text of a message. Document text may hold bytes that are not UTF-8; they are replaced rather
// than failing the message.
std::string text_of(const json& message) {
  // The default error handler would throw from dump() on an invalid byte; this one writes a
  // replacement character in its place.
  return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

json response(const json& id, json result) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

json error_response(const json& id, int code, const std::string& message) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

// Byte columns of a document line as the protocol's UTF-16 position.
json position(const std::vector<std::string>& lines, std::size_t line, std::size_t byte) {
  // A line past the end counts as empty text instead of being read out of range, as can happen
  // when a target could not be read and was indexed as an empty string.
  const std::string_view text = line < lines.size() ? std::string_view(lines[line]) : std::string_view();
  return {{"line", line}, {"character", utf16_column(text, byte)}};
}

json range(const std::vector<std::string>& lines, std::size_t line, std::size_t start, std::size_t end) {
  return {{"start", position(lines, line, start)}, {"end", position(lines, line, end)}};
}

}  // namespace

// The list sent replaces the one the editor holds, so an empty list clears it. A URI that maps to
// no path still gets an empty list.
void Server::publish(const std::string& uri) {
  json diagnostics = json::array();
  if (const auto path = uri_to_path(uri)) {
    const auto text = workspace_.text(*path);
    // Indexed for its lines: diagnose() gives byte columns, and the line's text is needed to
    // convert them. After a leading "é", byte column 2 is character 1.
    const DocumentIndex index = index_document(text ? *text : std::string());
    for (const Diagnostic& d : workspace_.diagnose(*path)) {
      diagnostics.push_back({{"range", range(index.lines, d.line, d.start, d.end)},
                             {"severity", static_cast<int>(d.severity)},
                             {"source", "lumarel-track"},
                             {"message", d.message}});
    }
  }
  send_(text_of(json{{"jsonrpc", "2.0"},
                     {"method", "textDocument/publishDiagnostics"},
                     {"params", {{"uri", uri}, {"diagnostics", diagnostics}}}}));
}

bool Server::handle(const std::string& body) {
  // With exceptions turned off, broken JSON gives a discarded value; this parse stands outside the
  // try block below.
  const json message = json::parse(body, nullptr, false);
  if (message.is_discarded() || !message.is_object()) {
    send_(text_of(error_response(nullptr, kParseError, "not a JSON object")));
    return true;
  }
  const json id = message.contains("id") ? message["id"] : json();
  // A message without an id is a notification, which must not be answered, so the error paths
  // below stay silent for it.
  const bool request = message.contains("id");
  if (!message.contains("method") || !message["method"].is_string()) {
    if (request) send_(text_of(error_response(id, kInvalidRequest, "no method")));
    return true;
  }
  const std::string method = message["method"];
  // Missing params become an empty object, so a method that needs a field throws from at() inside
  // the try block and is answered as invalid params.
  const json params = message.value("params", json::object());
  try {
    if (method == "initialize") {
      send_(text_of(response(id, {{"capabilities",
                                   {{"textDocumentSync", {{"openClose", true}, {"change", 1}}},
                                    {"definitionProvider", true},
                                    {"hoverProvider", true},
                                    {"completionProvider", {{"triggerCharacters", {"@"}}}}}},
                                  {"serverInfo", {{"name", "lumarel-track"}}}})));
    } else if (method == "shutdown") {
      // Messages are still handled after this; "exit" is what ends the session.
      shut_down_ = true;
      send_(text_of(response(id, nullptr)));
    } else if (method == "exit") {
      return false;
    } else if (method == "textDocument/didOpen" || method == "textDocument/didChange") {
      // The fields are read before the workspace is touched, so a missing one leaves the stored
      // text as it was.
      const std::string uri = params.at("textDocument").at("uri");
      const std::string text = method == "textDocument/didOpen"
                                   ? params.at("textDocument").at("text")
                                   : params.at("contentChanges").back().at("text");
      if (const auto path = uri_to_path(uri)) workspace_.open(*path, text);
      publish(uri);
    } else if (method == "textDocument/didClose") {
      const std::string uri = params.at("textDocument").at("uri");
      if (const auto path = uri_to_path(uri)) workspace_.close(*path);
      // Sent directly, because publish() would diagnose the file on disk and show its problems for
      // a document that is now closed.
      send_(text_of(json{{"jsonrpc", "2.0"},
                         {"method", "textDocument/publishDiagnostics"},
                         {"params", {{"uri", uri}, {"diagnostics", json::array()}}}}));
    } else if (method == "textDocument/definition" || method == "textDocument/hover" ||
               method == "textDocument/completion") {
      const std::string uri = params.at("textDocument").at("uri");
      const std::size_t line = params.at("position").at("line");
      const std::size_t character = params.at("position").at("character");
      const auto path = uri_to_path(uri);
      const auto text = path ? workspace_.text(*path) : std::nullopt;
      // Null is the protocol's answer for nothing found, so an unreadable document or an unknown
      // name still gets a response and not an error.
      json result = nullptr;
      if (path && text) {
        const DocumentIndex index = index_document(*text);
        const std::size_t column = line < index.lines.size() ? byte_column(index.lines[line], character) : 0;
        if (method == "textDocument/definition") {
          if (const auto at = workspace_.definition(*path, line, column)) {
            // The target may be another document, and its byte columns must be converted with the
            // lines of that document.
            const auto target = workspace_.text(at->path);
            const DocumentIndex target_index = index_document(target ? *target : std::string());
            result = {{"uri", path_to_uri(at->path)},
                      {"range", range(target_index.lines, at->line, at->start, at->end)}};
          }
        } else if (method == "textDocument/hover") {
          if (const auto hover = workspace_.hover(*path, line, column)) {
            result = {{"contents", {{"kind", "markdown"}, {"value", hover->markdown}}},
                      {"range", range(index.lines, line, hover->range.start, hover->range.end)}};
          }
        } else {
          result = json::array();
          for (const Completion& item : workspace_.complete(*path, line, column))
            result.push_back(
                {{"label", item.label}, {"kind", 14}, {"detail", item.detail}, {"insertText", item.insert}});
        }
      }
      send_(text_of(response(id, std::move(result))));
    } else if (request) {
      send_(text_of(error_response(id, kMethodNotFound, "unknown method '" + method + "'")));
    }
  } catch (const json::exception& e) {
    // A message without the fields its method needs; the editor is told, the server carries on.
    if (request) send_(text_of(error_response(id, kInvalidParams, e.what())));
  }
  return true;
}

}  // namespace tools::track::lsp
