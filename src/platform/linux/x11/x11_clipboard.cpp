/*
 * Serves and reads the X11 CLIPBOARD selection from one background thread with its own connection
 * and hidden window. Callers queue a read or write request carrying a promise, wake the thread
 * through an eventfd and block on the future. The thread loops over draining that queue, handling
 * X events, expiring stalled transfers and sleeping in poll. Reads run one at a time (convert,
 * answer, optional chunks), while several outgoing transfers can be in progress together. The
 * mutex guards just the request queue and the stop flag; the remaining transfer state belongs to
 * the thread.
 */
#include "platform/linux/x11/x11_clipboard.h"

#include <X11/Xatom.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/linux/x11/x_connection.h"

namespace quorlet::platform {

namespace {

using Clock = std::chrono::steady_clock;

// How long another owner may take to answer one step of a transfer: generous, because a
// busy machine delays a healthy owner far more than a missing one needs to be detected.
constexpr auto k_answer_timeout = std::chrono::seconds(1);
// An incremental transfer whose reader went silent is dropped after this.
constexpr auto k_abandoned_transfer = std::chrono::seconds(5);
// Upper bound for one property write and, with the server's own limit applied in Owner's
// constructor, the size above which a text goes out incrementally.
constexpr std::size_t k_largest_chunk = 256 * 1024;

// Latin-1 codes equal the first 256 Unicode code points, so a byte from 0x80 up becomes exactly
// two UTF-8 bytes: 0xE9 gives 0xC3 0xA9.
std::string latin1_to_utf8(std::string_view latin1) {
  std::string utf8;
  utf8.reserve(latin1.size());
  for (unsigned char c : latin1) {
    if (c < 0x80) {
      utf8.push_back(static_cast<char>(c));
    } else {
      utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
      utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return utf8;
}

// For a property that is not 8-bit, bytes stays empty, so an INCR announcement is recognized by
// its type alone.
struct Property {
  Atom type = None;
  std::string bytes;  // the value of an 8-bit property
};

}  // namespace

struct X11Clipboard::Owner {
  struct WriteRequest {
    std::string text;
    std::promise<bool> done;
  };
  struct ReadRequest {
    std::promise<Result<std::string>> done;
  };
  using Request = std::variant<WriteRequest, ReadRequest>;

  // A text too large for one property, handed out chunk by chunk as the reader deletes them.
  struct Outgoing {
    Window requestor;
    Atom property;
    Atom type;
    // Shared with the clipboard's current text, so a new write or a lost selection does not change
    // a transfer already under way.
    std::shared_ptr<const std::string> text;
    std::size_t offset;
    Clock::time_point last_activity;
  };

  // The one read in progress. While incremental is false it waits for SelectionNotify; afterwards
  // it waits for new values of the transfer property.
  struct PendingRead {
    ReadRequest request;
    Atom target = None;
    bool incremental = false;
    // Type of the latest non-empty chunk; the empty chunk that ends the transfer does not update
    // it.
    Atom chunk_type = None;
    std::string data;
    // Pushed back at every step, so it limits the owner's silence and not the length of the whole
    // transfer.
    Clock::time_point deadline;
  };

  std::unique_ptr<XConnection> connection;
  Display* display = nullptr;
  Window window = None;
  Atom clipboard, targets, timestamp, utf8_string, text, text_plain_utf8, incr, transfer, stamp;
  std::size_t chunk = 0;
  int wake_fd = -1;

  // Guards requests and stopping, the two members shared between callers and the owner thread.
  std::mutex mutex;
  std::deque<Request> requests;
  bool stopping = false;
  std::thread thread;

  // Only the owner thread touches what follows.
  std::shared_ptr<const std::string> owned;
  // Server time at which the selection was taken; requests stamped earlier are refused.
  Time owned_since = CurrentTime;
  std::vector<Outgoing> outgoing;
  std::optional<PendingRead> reading;
  std::deque<ReadRequest> waiting_reads;

  // The thread starts last because run() uses the window, the atoms, the chunk size and wake_fd
  // from its first pass.
  explicit Owner(std::unique_ptr<XConnection> c) : connection(std::move(c)) {
    display = connection->display();
    window = XCreateSimpleWindow(display, connection->root(), 0, 0, 1, 1, 0, 0, 0);
    // Property events on our own window carry both the echo that server_time() waits for and the
    // arrival of incoming chunks.
    XSelectInput(display, window, PropertyChangeMask);
    clipboard = connection->atom("CLIPBOARD");
    targets = connection->atom("TARGETS");
    timestamp = connection->atom("TIMESTAMP");
    utf8_string = connection->atom("UTF8_STRING");
    text = connection->atom("TEXT");
    text_plain_utf8 = connection->atom("text/plain;charset=utf-8");
    incr = connection->atom("INCR");
    transfer = connection->atom("QUORLET_CLIPBOARD");
    stamp = connection->atom("QUORLET_TIMESTAMP");
    // XMaxRequestSize counts units of four bytes. Half of the limit leaves room for the request
    // header: 65535 units are 262140 bytes, giving chunks of 131070.
    const long max_request_bytes = XMaxRequestSize(display) * 4;
    chunk = std::min<std::size_t>(k_largest_chunk, static_cast<std::size_t>(max_request_bytes / 2));
    XFlush(display);
    wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread = std::thread([this] { run(); });
  }

  // The join comes before the window and wake_fd go away, since the thread uses both. Requests
  // still unanswered are destroyed with their promises unset, which the waiting futures report as
  // std::future_error.
  ~Owner() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    wake();
    thread.join();
    XDestroyWindow(display, window);
    XFlush(display);
    close(wake_fd);
  }

  // Queues before waking, so the thread finds the request when it comes round. The promise inside
  // is fulfilled on the owner thread.
  void submit(Request request) {
    {
      std::lock_guard lock(mutex);
      requests.push_back(std::move(request));
    }
    wake();
  }

  // The eventfd counter keeps its value until read, so a wake sent before the thread reaches poll
  // still ends that poll, and several wakes merge into one.
  void wake() const {
    const std::uint64_t one = 1;
    (void)!write(wake_fd, &one, sizeof one);
  }

  void run() {
    const int x_fd = ConnectionNumber(display);
    while (take_requests()) {
      // Round trips in take_requests() can move events from the socket into Xlib's queue, where
      // poll cannot see them, so the queue is drained before sleeping.
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        handle(event);
      }
      expire(Clock::now());
      XFlush(display);
      pollfd fds[2] = {{x_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
      poll(fds, 2, poll_timeout_ms());
      // Reading resets the counter; otherwise poll would keep returning at once.
      if (fds[1].revents & POLLIN) {
        std::uint64_t count = 0;
        (void)!read(wake_fd, &count, sizeof count);
      }
    }
  }

  // Swaps the queue out under the lock so that callers are not held up by the X round trips that
  // follow. Writes take effect within the loop while reads are just lined up, so a read that came
  // before a write in the same batch can return the newly written text. Returns false once
  // stopping is set, leaving the queue untouched.
  bool take_requests() {
    std::deque<Request> batch;
    {
      std::lock_guard lock(mutex);
      if (stopping) return false;
      batch.swap(requests);
    }
    for (auto& request : batch) {
      if (auto* write_request = std::get_if<WriteRequest>(&request)) {
        write_request->done.set_value(take_ownership(std::move(write_request->text)));
      } else {
        waiting_reads.push_back(std::move(std::get<ReadRequest>(request)));
      }
    }
    start_next_read();
    return true;
  }

  // Milliseconds until the earliest read deadline or transfer expiry; -1 lets poll sleep until an
  // event or a wake.
  int poll_timeout_ms() const {
    std::optional<Clock::time_point> next;
    if (reading) next = reading->deadline;
    for (const auto& t : outgoing) {
      const auto expiry = t.last_activity + k_abandoned_transfer;
      if (!next || expiry < *next) next = expiry;
    }
    if (!next) return -1;
    // Rounded up, so 0.4 ms left sleeps 1 ms instead of spinning on zero timeouts; a moment
    // already past is clamped to 0.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(wait, 0, INT_MAX));
  }

  // A server timestamp, from the echo of an empty property change on our window.
  Time server_time() {
    // Appending zero bytes leaves the property's value alone but still produces a PropertyNotify
    // stamped by the server.
    XChangeProperty(display, window, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    struct Match {
      Window window;
      Atom atom;
    } match{window, stamp};
    // Blocks until the echo arrives and removes only that event; others stay queued in order for
    // run().
    XIfEvent(
        display, &event,
        [](Display*, XEvent* e, XPointer arg) -> Bool {
          const auto* m = reinterpret_cast<Match*>(arg);
          return e->type == PropertyNotify && e->xproperty.window == m->window &&
                 e->xproperty.atom == m->atom;
        },
        reinterpret_cast<XPointer>(&match));
    return event.xproperty.time;
  }

  bool take_ownership(std::string new_text) {
    const Time now = server_time();
    XSetSelectionOwner(display, clipboard, window, now);
    // The server ignores a claim with an outdated timestamp without reporting an error, so asking
    // for the owner is the way to learn the outcome. On refusal, owned is left as it was.
    if (XGetSelectionOwner(display, clipboard) != window) return false;
    owned = std::make_shared<const std::string>(std::move(new_text));
    owned_since = now;
    return true;
  }

  void handle(const XEvent& event) {
    switch (event.type) {
      case SelectionRequest:
        serve(event.xselectionrequest);
        break;
      case SelectionClear:
        // Another client has taken the selection. Outgoing transfers hold their own reference to
        // the text and continue.
        if (event.xselectionclear.selection == clipboard) owned.reset();
        break;
      case SelectionNotify:
        if (reading && !reading->incremental && event.xselection.requestor == window &&
            event.xselection.selection == clipboard) {
          on_converted(event.xselection);
        }
        break;
      case PropertyNotify:
        on_property(event.xproperty);
        break;
      default:
        break;
    }
  }

  // Every request gets a SelectionNotify; a property of None in it means refusal. The data is
  // written first, because the requestor reads the property as soon as the notice arrives.
  void serve(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.property = None;
    reply.time = request.time;
    // Obsolete clients name no property and expect the target to be used.
    const Atom property = request.property != None ? request.property : request.target;
    // With owned_since at 5000, a request stamped 4000 is refused, while 5000 or CurrentTime is
    // accepted.
    const bool ours = owned && request.selection == clipboard && request.owner == window &&
                      (request.time == CurrentTime || request.time >= owned_since);
    if (ours) {
      if (request.target == targets) {
        const Atom offered[] = {targets, timestamp, utf8_string, text_plain_utf8, text};
        XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), std::size(offered));
        reply.property = property;
      } else if (request.target == timestamp) {
        // Xlib takes 32-bit property data as an array of long, even where long has 64 bits.
        const long since = static_cast<long>(owned_since);
        XChangeProperty(display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&since), 1);
        reply.property = property;
      } else if (request.target == utf8_string || request.target == text_plain_utf8 ||
                 request.target == text) {
        // TEXT leaves the encoding to the owner, so the reply names the real type, UTF8_STRING.
        send_text(request.requestor, property,
                  request.target == text ? utf8_string : request.target);
        reply.property = property;
      }
    }
    XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
  }

  // Needs owned to be set, which serve() has checked. A repeated request for the same window and
  // property replaces the transfer still running there.
  void send_text(Window requestor, Atom property, Atom type) {
    std::erase_if(outgoing, [&](const Outgoing& t) {
      return t.requestor == requestor && t.property == property;
    });
    if (owned->size() <= chunk) {
      XChangeProperty(display, requestor, property, type, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(owned->data()),
                      static_cast<int>(owned->size()));
      return;
    }
    // Announce the size; each deletion of the property by the reader asks for the next part.
    XSelectInput(display, requestor, PropertyChangeMask);
    const long size = static_cast<long>(owned->size());
    XChangeProperty(display, requestor, property, incr, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    outgoing.push_back({requestor, property, type, owned, 0, Clock::now()});
  }

  // Drives both directions: a new value on our window feeds the current read, and a deletion on a
  // requestor's window asks for the next outgoing part.
  void on_property(const XPropertyEvent& event) {
    if (event.state == PropertyNewValue) {
      // The notice for the INCR announcement itself comes before SelectionNotify, while
      // incremental is still false, so it is not mistaken for a chunk.
      if (reading && reading->incremental && event.window == window && event.atom == transfer) {
        on_chunk();
      }
      return;
    }
    const auto t = std::find_if(outgoing.begin(), outgoing.end(), [&](const Outgoing& o) {
      return o.requestor == event.window && o.property == event.atom;
    });
    if (t == outgoing.end()) return;
    // With chunks of 131070, a text of 300000 bytes goes out as 131070, 131070, 37860 and finally
    // 0 bytes.
    const std::size_t part = std::min(chunk, t->text->size() - t->offset);
    XChangeProperty(display, t->requestor, t->property, t->type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(t->text->data() + t->offset),
                    static_cast<int>(part));
    if (part == 0) {
      outgoing.erase(t);  // the empty part ends the transfer
    } else {
      t->offset += part;
      t->last_activity = Clock::now();
    }
  }

  void start_next_read() {
    while (!reading && !waiting_reads.empty()) {
      ReadRequest request = std::move(waiting_reads.front());
      waiting_reads.pop_front();
      // Our own text is answered directly, without a conversion through the server.
      if (owned) {
        request.done.set_value(*owned);
        continue;
      }
      if (XGetSelectionOwner(display, clipboard) == None) {
        request.done.set_value(Error{"no text on the clipboard"});
        continue;
      }
      reading.emplace();
      reading->request = std::move(request);
      convert(utf8_string);
    }
  }

  // Clears any value left by an earlier read before asking. Each call restarts the deadline, so
  // the Latin-1 fallback gets a full timeout of its own.
  void convert(Atom target) {
    reading->target = target;
    reading->deadline = Clock::now() + k_answer_timeout;
    XDeleteProperty(display, window, transfer);
    XConvertSelection(display, clipboard, target, transfer, window, CurrentTime);
  }

  void on_converted(const XSelectionEvent& event) {
    if (event.property == None) {
      // Owners that predate UTF-8 still offer Latin-1.
      if (reading->target == utf8_string) {
        convert(XA_STRING);
      } else {
        finish(Error{"no text on the clipboard"});
      }
      return;
    }
    auto property = take_property();
    if (!property) {
      finish(Error{"the clipboard text could not be read"});
    } else if (property->type == incr) {
      // Deleting the announcement (done by reading it) starts the transfer.
      reading->incremental = true;
      reading->deadline = Clock::now() + k_answer_timeout;
    } else {
      finish(decode(property->type, std::move(property->bytes)));
    }
  }

  // An empty chunk ends the transfer. Decoding waits until then and uses the type kept from the
  // chunks before it.
  void on_chunk() {
    auto property = take_property();
    if (!property) {
      finish(Error{"the clipboard text could not be read"});
    } else if (property->bytes.empty()) {
      finish(decode(reading->chunk_type, std::move(reading->data)));
    } else {
      reading->chunk_type = property->type;
      reading->data += property->bytes;
      reading->deadline = Clock::now() + k_answer_timeout;
    }
  }

  // Only STRING is converted; bytes of other types pass through unchanged.
  std::string decode(Atom type, std::string bytes) const {
    return type == XA_STRING ? latin1_to_utf8(bytes) : bytes;
  }

  // Reads and deletes the transfer property of our window.
  std::optional<Property> take_property() {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // A zero-length read that deletes nothing, made to learn the type and the size in remaining.
    if (XGetWindowProperty(display, window, transfer, 0, 0, False, AnyPropertyType, &type, &format,
                           &count, &remaining, &data) != Success) {
      return std::nullopt;
    }
    if (data) XFree(data);
    if (type == None) return std::nullopt;
    // Lengths are requested in four-byte units, rounded up: 10 bytes need 3. The server deletes
    // the property only when the read reaches its end, so all of it must be requested.
    const long words = static_cast<long>((remaining + 3) / 4);
    data = nullptr;
    if (XGetWindowProperty(display, window, transfer, 0, words, True, AnyPropertyType, &type,
                           &format, &count, &remaining, &data) != Success) {
      return std::nullopt;
    }
    Property property{type, {}};
    if (format == 8 && data) property.bytes.assign(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
    return property;
  }

  // reading is cleared before start_next_read(), whose loop runs only with no read pending. On
  // return, reading may already hold the next request, so callers must not touch it as the old
  // one.
  void finish(Result<std::string> result) {
    reading->request.done.set_value(std::move(result));
    reading.reset();
    start_next_read();
  }

  void expire(Clock::time_point now) {
    std::erase_if(outgoing,
                  [&](const Outgoing& t) { return now - t.last_activity > k_abandoned_transfer; });
    if (reading && now >= reading->deadline) {
      finish(Error{"the clipboard owner did not answer"});
    }
  }
};

Result<std::unique_ptr<X11Clipboard>> X11Clipboard::open() {
  auto connection = XConnection::open();
  if (!connection) return connection.error();
  return std::unique_ptr<X11Clipboard>(
      new X11Clipboard(std::make_unique<Owner>(std::move(*connection))));
}

X11Clipboard::X11Clipboard(std::unique_ptr<Owner> owner) : owner_(std::move(owner)) {}

// Defaulted here, where Owner is a complete type, as unique_ptr needs for deletion.
X11Clipboard::~X11Clipboard() = default;

// Blocks until the owner thread answers. A long incremental read may take well over one timeout,
// since each chunk extends the deadline.
Result<std::string> X11Clipboard::read_text() {
  std::promise<Result<std::string>> done;
  auto answer = done.get_future();
  owner_->submit(Owner::ReadRequest{std::move(done)});
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return Error{"the clipboard is closing"};
  }
}

// Returns success only after the server has confirmed ownership; a refused claim and a closing
// clipboard give the same error.
Result<void> X11Clipboard::write_text(std::string_view text) {
  std::promise<bool> done;
  auto answer = done.get_future();
  owner_->submit(Owner::WriteRequest{std::string(text), std::move(done)});
  try {
    if (answer.get()) return success();
  } catch (const std::future_error&) {
  }
  return Error{"cannot take the clipboard"};
}

}  // namespace quorlet::platform
