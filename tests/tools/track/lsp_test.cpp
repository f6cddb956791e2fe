// lumarel-track lsp spoken to as an editor speaks to it: the real binary over pipes, real files in a
// temporary directory. Set LUMAREL_LSP_TRANSCRIPT to a file name to keep the messages of the session.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>

#include "../../support/tool_run.h"

namespace {

using nlohmann::json;

// The server as a child process with its standard input and output on pipes.
class Server {
 public:
  // Forks the tool with two pipes, one for each direction. If a pipe can't be made the members
  // keep their -1, so the first send fails its assertion.
  Server() {
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // The tool then reads requests as standard input and writes replies as standard output.
      // Standard error stays that of the test.
      dup2(in[0], 0);
      dup2(out[1], 1);
      // The child must drop its copy of the write end, or it would hold its own input open and not
      // see the end of file when the test closes to_.
      close(in[1]);
      close(out[0]);
      execl(LUMAREL_TRACK_TOOL, LUMAREL_TRACK_TOOL, "lsp", static_cast<char*>(nullptr));
      // Reached only if execl failed. _exit skips the exit handlers and stream flushing that the
      // child has copied from the test process.
      _exit(127);
    }
    // With the child's ends closed here, read reports end of file once the server is gone, so
    // receive gives up at once instead of using up the timeout.
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~Server() {
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
    // A process already reaped by wait_exit must not be signalled, as its number may by then
    // belong to another one. SIGKILL cannot be ignored, so the waitpid that follows ends.
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Frames one message with its length in bytes, not characters, which size() of the UTF-8 text
  // gives. The transcript keeps the body without its header. A failed assertion here leaves only
  // send; the calling test goes on.
  void send(const json& message) {
    const std::string body = message.dump();
    const std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    transcript_ += "--> " + body + "\n";
    ASSERT_EQ(write(to_, framed.data(), framed.size()), static_cast<ssize_t>(framed.size()));
  }

  // The next message, or nullopt after 20 s without one (a hung server fails the test, not the suite).
  std::optional<json> receive() {
    // Reads until buffer_ holds a whole header, then until it holds the whole body, since a read
    // may end anywhere in a message. With "Content-Length: 52" the blank line is found at 18, the
    // body starts at 22, and 74 bytes are taken off the buffer.
    std::size_t header_end;
    while ((header_end = buffer_.find("\r\n\r\n")) == std::string::npos)
      if (!fill()) return std::nullopt;
    const auto at = buffer_.find("Content-Length: ");
    // A length found only past the blank line belongs to a body or to a later message, not to this
    // header.
    if (at == std::string::npos || at > header_end) return std::nullopt;
    // 16 is the length of "Content-Length: "; stoul stops at the carriage return after the digits.
    const std::size_t length = std::stoul(buffer_.substr(at + 16));
    while (buffer_.size() < header_end + 4 + length)
      if (!fill()) return std::nullopt;
    const std::string body = buffer_.substr(header_end + 4, length);
    // Takes off this message alone: one read may also have brought the start of the next, which
    // the next call needs.
    buffer_.erase(0, header_end + 4 + length);
    transcript_ += "<-- " + body + "\n";
    return json::parse(body);
  }

  // The exit code once the process has ended (within 20 s), else -1.
  int wait_exit() {
    // 200 tries 100 ms apart make the 20 s. WNOHANG lets waitpid return 0 while the server still
    // runs.
    for (int i = 0; i < 200; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // Tells the destructor that the process is reaped.
        exited_ = true;
        // A server ended by a signal has no exit code and gives -1 too, like a timeout.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      // Without descriptors poll is just a sleep of 100 ms.
      poll(nullptr, 0, 100);
    }
    return -1;
  }

  const std::string& transcript() const { return transcript_; }

 private:
  // Appends one chunk of server output to buffer_. False stands for a timeout, an error or end of
  // file alike. The 20 s apply to each chunk, so a long message may take longer in all.
  bool fill() {
    pollfd fd{from_, POLLIN, 0};
    if (poll(&fd, 1, 20000) <= 0) return false;
    char chunk[4096];
    const ssize_t n = read(from_, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  bool exited_ = false;
  // Bytes read from the server that receive has not handed out yet.
  std::string buffer_;
  std::string transcript_;
};

// The id makes the server owe an answer, so a receive must follow before the test can read
// anything later.
json request(int id, const std::string& method, json params) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

// Having no id, it gets no reply of its own; what the server publishes because of it arrives as a
// separate message.
json notification(const std::string& method, json params) {
  return {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

// Line and character both count from 0: (14, 2) in the song below is the "c" of "kick".
json at(const std::string& uri, int line, int character) {
  return {{"textDocument", {{"uri", uri}}}, {"position", {{"line", line}, {"character", character}}}};
}

class LspTest : public lumarel::testing::TempDirTest {
 protected:
  // The path goes in unescaped, so names used here must hold no character that a URI has to
  // percent-encode.
  std::string uri(const char* name) { return "file://" + (dir / name).string(); }
};

const char* const kPalette =
    "# Songs\n\n## palette\n\n# Sounds\n\n## kick\n\nsine 1\n@slide -30 0.09\n@decay 0.28\n";

// Line 14 (0-based) places the palette's kick, with a word the note line does not take.
const char* const kSongWithTypo =
    "@import sounds.track\n\n# Songs\n\n## verse\n\n@tempo 120\n@layer drums\n@jump verse\n\n# Layers\n\n"
    "## drums\n\nkick 0 -24 1 loud\n";

TEST_F(LspTest, AnEditorSessionFromAWrongLineToItsFixAndADefinitionAcrossAnImport) {
  // Only the palette is on disk. The song exists just as the text sent to the server, so what is
  // told about it must come from the editor's copy.
  write("sounds.track", kPalette);
  const std::string song = uri("song.track");
  Server server;

  server.send(request(1, "initialize",
                      {{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", json::object()}}));
  auto init = server.receive();
  ASSERT_TRUE(init);
  EXPECT_EQ((*init)["id"], 1);
  const json caps = (*init)["result"]["capabilities"];
  EXPECT_EQ(caps["textDocumentSync"]["change"], 1);  // the whole text on every change
  EXPECT_TRUE(caps["definitionProvider"]);
  EXPECT_TRUE(caps["hoverProvider"]);
  // Gets no reply, so the next message read is already the one for didOpen.
  server.send(notification("initialized", json::object()));

  server.send(notification(
      "textDocument/didOpen",
      {{"textDocument", {{"uri", song}, {"languageId", "track"}, {"version", 1}, {"text", kSongWithTypo}}}}));
  auto opened = server.receive();
  ASSERT_TRUE(opened);
  EXPECT_EQ((*opened)["method"], "textDocument/publishDiagnostics");
  EXPECT_EQ((*opened)["params"]["uri"], song);
  // In "kick 0 -24 1 loud" the word starts at column 13 and the end, 17, is the column after its
  // last letter.
  const json expected = json::parse(
      R"([{"range": {"start": {"line": 14, "character": 13}, "end": {"line": 14, "character": 17}},
      "severity": 1, "source": "lumarel-track", "message": "unexpected note token 'loud'"}])");
  EXPECT_EQ((*opened)["params"]["diagnostics"], expected);

  std::string fixed = kSongWithTypo;
  fixed.erase(fixed.find(" loud"), 5);
  // The extra braces make contentChanges an array of one object. Having no range, that change
  // replaces the whole text.
  server.send(notification("textDocument/didChange", {{"textDocument", {{"uri", song}, {"version", 2}}},
                                                      {"contentChanges", {{{"text", fixed}}}}}));
  auto changed = server.receive();
  ASSERT_TRUE(changed);
  // An empty list must still be published, as it is what clears the earlier mark in the editor.
  EXPECT_EQ((*changed)["params"]["diagnostics"], json::array());

  // "kick" on the note line is defined in the imported palette, at its "## kick" heading.
  server.send(request(2, "textDocument/definition", at(song, 14, 2)));
  auto definition = server.receive();
  ASSERT_TRUE(definition);
  EXPECT_EQ(
      (*definition)["result"],
      json::parse(
          R"({"uri": ")" + uri("sounds.track") +
          R"(", "range": {"start": {"line": 6, "character": 3}, "end": {"line": 6, "character": 7}}})"));

  server.send(request(3, "textDocument/hover", at(song, 14, 2)));
  auto hover = server.receive();
  ASSERT_TRUE(hover);
  EXPECT_EQ((*hover)["result"]["contents"]["value"],
            "**sound** `kick` — sounds.track line 7\n\n```track\nsine 1\n@slide -30 0.09\n@decay 0.28\n```");

  // Right after an "@" in a song block: the song directives.
  server.send(request(4, "textDocument/completion", at(song, 6, 1)));
  auto completion = server.receive();
  ASSERT_TRUE(completion);
  std::vector<std::string> labels;
  for (const json& item : (*completion)["result"]) labels.push_back(item["label"]);
  EXPECT_EQ(labels, (std::vector<std::string>{"@tempo", "@length", "@signature", "@seed", "@param", "@marker",
                                              "@layer", "@passes", "@jump", "@jump-at"}));
  // The "@" is already typed, so the inserted text leaves it out while the label shows it.
  EXPECT_EQ((*completion)["result"][0]["insertText"], "tempo");

  server.send(request(5, "shutdown", nullptr));
  auto shutdown = server.receive();
  ASSERT_TRUE(shutdown);
  EXPECT_EQ((*shutdown)["result"], nullptr);
  // The exit must follow the shutdown request: the protocol gives code 0 only in that order.
  server.send(notification("exit", nullptr));
  EXPECT_EQ(server.wait_exit(), 0);

  if (const char* keep = std::getenv("LUMAREL_LSP_TRANSCRIPT")) std::ofstream(keep) << server.transcript();
}

// A song and `n` layers, each placing the next as a sub-track.
std::string deep_layers(int n) {
  std::string text = "# Songs\n## a\n# Layers\n";
  for (int i = 0; i < n; ++i)
    text += "## l" + std::to_string(i) + "\n" +
            (i + 1 < n ? "subtrack l" + std::to_string(i + 1) + " 0\n" : "saw 0 0 1\n");
  return text;
}

// Every kind of load error and check finding lands on the line (and the word) it is about.
TEST_F(LspTest, DiagnosticsLandOnTheLineAndWordTheyAreAbout) {
  write("sounds.track", kPalette);
  write("broken.track", "# Songs\n## b\n@tempo fast\n");
  struct Case {
    const char* what;
    std::string text;
    int line;
    int start;
    int end;
    // 1 is an error and 2 a warning in the protocol; here load errors have 1 and check findings 2.
    int severity;
    const char* message;
  };
  // Each text must give exactly one diagnostic, as the loop below asserts, so a new case needs a
  // document that is otherwise free of findings.
  const Case cases[] = {
      // A song error counts lines within its block; the server finds the block.
      {"song", "# Songs\n## a\n@tempo 1\n## b\n\n@length 4\n@tempo fast\n", 6, 7, 11, 1,
       "invalid number for tempo: 'fast'"},
      {"subtitle", "# Songs\n## a\n# Subtitles\n## a\n0 A\nsoon B\n", 5, 0, 4, 1,
       "invalid number for subtitle beat: 'soon'"},
      {"preamble", "\n@tempo 120\n# Songs\n## a\n", 1, 0, 6, 1,
       "'@tempo' outside a song block does nothing: only '@import' is a document-level directive, a song "
       "header "
       "belongs in a '## <name>' block under '# Songs'"},
      {"stray section line", "# Songs\n@tempo 1\n## a\n", 1, 0, 8, 1,
       "'@tempo 1' sits before the first block of '# Songs', where nothing reads it: move it into a '## "
       "<name>' "
       "block under '# Songs'"},
      {"skipped heading", "# Songs\n### a\n", 1, 0, 5, 1, "subheader without an enclosing header"},
      {"import", "@import broken.track\n# Songs\n## a\n", 0, 8, 20, 1,
       "in import broken.track: line 1: invalid number for tempo: 'fast'"},
      {"no song", "# Sounds\n## k\nsine 1\n", 0, 0, 8, 1, "the entry document defines no song"},
      // Columns count UTF-16 units, as the protocol does: "é" is two bytes and one unit.
      {"unicode before the word", "# Songs\n## a\n# Layers\n## l\nsaw 0 0 1 \"é\" loud\n", 4, 14, 18, 1,
       "unexpected note token 'loud'"},
      {"missing layer", "# Songs\n## a\n@layer nowhere\n", 2, 7, 14, 2,
       "missing layer: song 'a' plays 'nowhere'"},
      {"missing alternate layer", "# Songs\n## a\n@layer b | nowhere\n# Layers\n## b\nsaw 0 0 1\n", 2, 11, 18,
       2, "missing layer: song 'a' plays 'nowhere'"},
      {"jump target", "# Songs\n## a\n@jump later if fury > 1\n", 2, 6, 11, 2,
       "unresolved jump target: later"},
      {"jump marker", "# Songs\n## a\n@jump-at lift a\n", 2, 9, 13, 2, "unresolved jump marker: a::lift"},
      {"missing import", "@import gone.track\n# Songs\n## a\n", 0, 8, 18, 2,
       "import 'gone.track' cannot be read: No such file or directory"},
      {"bad tempo", "# Songs\n## a\n@tempo -5\n", 2, 7, 9, 2,
       "bad tempo: song 'a' runs at -5 to -5 bpm; a tempo must be above 0"},
      {"jump-at never taken", "# Songs\n## a\n@length 4\n@jump-at 8 a\n# Layers\n", 3, 11, 12, 2,
       "jump-at never taken: song 'a' jumps to 'a' at beat 8, at or past its end at 4"},
      {"alternates placed",
       "# Songs\n## a\n@layer p\n# Layers\n## p\nsubtrack q 0\n## q\nsaw 0 0 1\n| saw 0 3 1\n", 5, 9, 10, 2,
       "alternates not heard: layer 'q' is placed in 'p'; only a song's own layers choose among alternates"},
      {"chords for no song", "# Songs\n## a\n# Chords\n## b\n0 Am\n", 3, 3, 4, 2,
       "chord track for no song: b"},
      // l0 places l1, which places l2, ... 34 layers deep: told on the outermost layer's heading.
      {"deep sub-tracks", deep_layers(34), 3, 3, 5, 2,
       "subtracks nested too deep: layer 'l0' places sub-tracks deeper than 32 layers"},
  };
  // One server takes all the cases in turn. No shutdown is sent at the end; the destructor stops
  // the process.
  Server server;
  server.send(request(1, "initialize", {{"capabilities", json::object()}}));
  ASSERT_TRUE(server.receive());
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A name of its own for each case keeps the documents apart, as none is closed. They lie in
    // the temporary directory by name only, which lets the import case find broken.track beside
    // it.
    const std::string doc = uri(("case" + std::to_string(n++) + ".track").c_str());
    server.send(notification("textDocument/didOpen", {{"textDocument", {{"uri", doc}, {"text", c.text}}}}));
    auto published = server.receive();
    ASSERT_TRUE(published);
    const json& diagnostics = (*published)["params"]["diagnostics"];
    // Must be an assertion that stops the test, since the next line takes the first element.
    ASSERT_EQ(diagnostics.size(), 1u) << diagnostics.dump();
    const json& d = diagnostics[0];
    EXPECT_EQ(d["message"], c.message);
    EXPECT_EQ(d["severity"], c.severity);
    EXPECT_EQ(d["range"]["start"]["line"], c.line);
    EXPECT_EQ(d["range"]["start"]["character"], c.start);
    EXPECT_EQ(d["range"]["end"]["character"], c.end);
  }
  // A request without the fields its method needs, and one of a method the server lacks, are answered.
  server.send(request(2, "textDocument/hover", {{"textDocument", {{"uri", uri("case0.track")}}}}));
  auto invalid = server.receive();
  ASSERT_TRUE(invalid);
  EXPECT_EQ((*invalid)["error"]["code"], -32602);
  // -32601 is the code for an unknown method. Being a request with an id, it must be answered
  // rather than dropped.
  server.send(request(3, "textDocument/formatting", json::object()));
  auto unknown = server.receive();
  ASSERT_TRUE(unknown);
  EXPECT_EQ((*unknown)["error"]["code"], -32601);
}

}  // namespace
