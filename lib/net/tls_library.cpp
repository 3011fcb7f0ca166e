/*
 * Gives the linker its own definitions of the GnuTLS functions and passes each call on to the real
 * library at run time. One macro list yields both the pointer slots of Table and the lookups that
 * fill them. load() runs once, inside loaded(), and its outcome, good or bad, is shared by the
 * whole process: tls_load_failure() reads the failure from it and api() the pointers. The
 * forwarders have no result of their own for a failed load, so tls_load_failure() has to be asked
 * before the first of them is called.
 */
#include "net/tls_library.h"

#include <gnutls/gnutls.h>

#include "base/shared_library.h"

// The TLS code calls GnuTLS through its ordinary declarations; this file
// defines each of those functions (and the gnutls_free pointer) as a forwarder
// into a table that dlopen and dlsym fill, so the program imports neither
// GnuTLS nor the eight libraries it brings, and pays for loading them only
// when it first opens a TLS connection.

namespace net {
namespace {

// The 30 belongs to the library's ABI name. The slots take their types from the header, so header
// and library must share that ABI, or calls would go through mismatched signatures.
constexpr const char* kSoname = "libgnutls.so.30";

// Every entry point the TLS code uses.
#define LARKSPAN_TLS_FUNCTIONS(X)                                                                               \
  X(gnutls_alpn_get_selected_protocol) X(gnutls_alpn_set_protocols)                                             \
  X(gnutls_certificate_allocate_credentials) X(gnutls_certificate_free_credentials)                             \
  X(gnutls_certificate_get_peers) X(gnutls_certificate_set_x509_trust_mem)                                      \
  X(gnutls_certificate_verification_status_print) X(gnutls_certificate_verify_peers)                            \
  X(gnutls_credentials_set) X(gnutls_deinit) X(gnutls_error_is_fatal) X(gnutls_handshake) X(gnutls_init)        \
  X(gnutls_packet_deinit) X(gnutls_packet_get) X(gnutls_priority_deinit) X(gnutls_priority_init)                \
  X(gnutls_priority_set) X(gnutls_protocol_get_version) X(gnutls_record_check_pending)                          \
  X(gnutls_record_recv_packet) X(gnutls_record_send) X(gnutls_server_name_set) X(gnutls_session_get_data2)      \
  X(gnutls_session_get_flags) X(gnutls_session_get_ptr) X(gnutls_session_is_resumed)                            \
  X(gnutls_session_set_data) X(gnutls_session_set_ptr) X(gnutls_session_set_verify_function)                    \
  X(gnutls_strerror) X(gnutls_transport_set_ptr) X(gnutls_transport_set_pull_function)                          \
  X(gnutls_transport_set_pull_timeout_function) X(gnutls_transport_set_push_function)                          \
  X(gnutls_alert_set_read_function) X(gnutls_buffer_append_data) X(gnutls_cipher_get)                            \
  X(gnutls_handshake_set_read_function) X(gnutls_handshake_set_secret_function) X(gnutls_handshake_write)         \
  X(gnutls_session_ext_register)

// A new entry point needs its name in the list and a forwarder below. A forwarder without a list
// entry does not compile, for want of a slot; a list entry without a forwarder leaves its callers
// unresolved at link time.
struct Table {
// For gnutls_init this gives a slot also called gnutls_init, typed as a pointer to the declared
// function. The leading :: makes decltype see the global function rather than the member being
// declared.
#define LARKSPAN_TLS_SLOT(name) decltype(&::name) name = nullptr;
  LARKSPAN_TLS_FUNCTIONS(LARKSPAN_TLS_SLOT)
#undef LARKSPAN_TLS_SLOT
  gnutls_free_function* free = nullptr;  // the library's own pointer
};

using Loaded = base::LoadedLibrary<Table>;

// Opens the library and looks up the entry points in the list's order; the
// first missing one names the failure.
Loaded load() {
  Loaded out;
  // The handle stays open after a success, because the table's pointers lead into the library's
  // mapped code and would dangle once it was unloaded.
  void* handle = base::open_library(kSoname);
  if (!handle) {
    out.failure = std::string(kSoname) + " not found";
    return out;
  }
// For gnutls_init this becomes bind(out, handle, "gnutls_init", out.table.gnutls_init). A failed
// lookup leaves load() at once, so the slots after it stay null and a partly filled table is not
// for use.
#define LARKSPAN_TLS_LOOKUP(name) \
  if (!base::bind(out, handle, #name, out.table.name)) return out;
  LARKSPAN_TLS_FUNCTIONS(LARKSPAN_TLS_LOOKUP)
#undef LARKSPAN_TLS_LOOKUP
  base::bind(out, handle, "gnutls_free", out.table.free);
  // The lookup of gnutls_free comes last and its result needs no test, since the function returns
  // here either way.
  return out;
}

// The static is initialised once even when several threads arrive together; the others wait for
// the first. A failure is kept too, so a library installed later is not noticed until the process
// restarts.
const Loaded& loaded() {
  static const Loaded value = load();
  return value;
}

// Goes through loaded(), so whichever forwarder is called first triggers the load if nothing has
// done so before.
const Table& api() { return base::table_of(loaded(), "TLS library"); }

// gnutls_free is a variable in the library, not a function, so the slot holds the address of a
// pointer and is dereferenced to reach the function. Being an ordinary function, this one can
// initialise our gnutls_free at startup without loading anything.
void free_through_library(void* p) { (*api().free)(p); }

}  // namespace

// Asks loaded() directly and not api(), since it needs the failure and not the table. The
// reference points into the static and stays valid while the program runs.
const std::optional<std::string>& tls_load_failure() { return loaded().failure; }

}  // namespace net

using net::api;

extern "C" {

// Memory GnuTLS hands out goes back through the library's own free function.
gnutls_free_function gnutls_free = net::free_through_library;

// The call goes to the table's slot of the same name, not back to this function. The same holds
// for the forwarders below, which hand arguments and results over unchanged, ownership included.
int gnutls_alpn_get_selected_protocol(gnutls_session_t session, gnutls_datum_t* protocol) {
  return api().gnutls_alpn_get_selected_protocol(session, protocol);
}
int gnutls_alpn_set_protocols(gnutls_session_t session, const gnutls_datum_t* protocols, unsigned protocols_size,
                              unsigned flags) {
  return api().gnutls_alpn_set_protocols(session, protocols, protocols_size, flags);
}
int gnutls_certificate_allocate_credentials(gnutls_certificate_credentials_t* res) {
  return api().gnutls_certificate_allocate_credentials(res);
}
void gnutls_certificate_free_credentials(gnutls_certificate_credentials_t sc) {
  api().gnutls_certificate_free_credentials(sc);
}
const gnutls_datum_t* gnutls_certificate_get_peers(gnutls_session_t session, unsigned int* list_size) {
  return api().gnutls_certificate_get_peers(session, list_size);
}
// A result above 0 is the number of certificates taken in, not an error; errors are negative.
int gnutls_certificate_set_x509_trust_mem(gnutls_certificate_credentials_t res, const gnutls_datum_t* ca,
                                          gnutls_x509_crt_fmt_t type) {
  return api().gnutls_certificate_set_x509_trust_mem(res, ca, type);
}
// The text in out is allocated by the library, so the caller releases it with gnutls_free.
int gnutls_certificate_verification_status_print(unsigned int status, gnutls_certificate_type_t type,
                                                 gnutls_datum_t* out, unsigned int flags) {
  return api().gnutls_certificate_verification_status_print(status, type, out, flags);
}
// The result only tells whether the check could run; the verdict is in status, so a caller has to
// look at both.
int gnutls_certificate_verify_peers(gnutls_session_t session, gnutls_typed_vdata_st* data, unsigned int elements,
                                    unsigned int* status) {
  return api().gnutls_certificate_verify_peers(session, data, elements, status);
}
// The session keeps the pointer and no copy, so the credentials must outlive it.
int gnutls_credentials_set(gnutls_session_t session, gnutls_credentials_type_t type, void* cred) {
  return api().gnutls_credentials_set(session, type, cred);
}
void gnutls_deinit(gnutls_session_t session) { api().gnutls_deinit(session); }
int gnutls_error_is_fatal(int error) { return api().gnutls_error_is_fatal(error); }
int gnutls_handshake(gnutls_session_t session) { return api().gnutls_handshake(session); }
int gnutls_init(gnutls_session_t* session, unsigned int flags) { return api().gnutls_init(session, flags); }
void gnutls_packet_deinit(gnutls_packet_t packet) { api().gnutls_packet_deinit(packet); }
// The data points into the packet and is valid only until gnutls_packet_deinit.
void gnutls_packet_get(gnutls_packet_t packet, gnutls_datum_t* data, unsigned char* sequence) {
  api().gnutls_packet_get(packet, data, sequence);
}
void gnutls_priority_deinit(gnutls_priority_t priority_cache) { api().gnutls_priority_deinit(priority_cache); }
int gnutls_priority_init(gnutls_priority_t* priority_cache, const char* priorities, const char** err_pos) {
  return api().gnutls_priority_init(priority_cache, priorities, err_pos);
}
int gnutls_priority_set(gnutls_session_t session, gnutls_priority_t priority) {
  return api().gnutls_priority_set(session, priority);
}
gnutls_protocol_t gnutls_protocol_get_version(gnutls_session_t session) {
  return api().gnutls_protocol_get_version(session);
}
size_t gnutls_record_check_pending(gnutls_session_t session) { return api().gnutls_record_check_pending(session); }
ssize_t gnutls_record_recv_packet(gnutls_session_t session, gnutls_packet_t* packet) {
  return api().gnutls_record_recv_packet(session, packet);
}
// May accept fewer bytes than data_size, so the caller must continue from the count returned.
ssize_t gnutls_record_send(gnutls_session_t session, const void* data, size_t data_size) {
  return api().gnutls_record_send(session, data, data_size);
}
int gnutls_server_name_set(gnutls_session_t session, gnutls_server_name_type_t type, const void* name,
                           size_t name_length) {
  return api().gnutls_server_name_set(session, type, name, name_length);
}
int gnutls_session_get_data2(gnutls_session_t session, gnutls_datum_t* data) {
  return api().gnutls_session_get_data2(session, data);
}
unsigned gnutls_session_get_flags(gnutls_session_t session) { return api().gnutls_session_get_flags(session); }
void* gnutls_session_get_ptr(gnutls_session_t session) { return api().gnutls_session_get_ptr(session); }
int gnutls_session_is_resumed(gnutls_session_t session) { return api().gnutls_session_is_resumed(session); }
int gnutls_session_set_data(gnutls_session_t session, const void* session_data, size_t session_data_size) {
  return api().gnutls_session_set_data(session, session_data, session_data_size);
}
void gnutls_session_set_ptr(gnutls_session_t session, void* ptr) { api().gnutls_session_set_ptr(session, ptr); }
void gnutls_session_set_verify_function(gnutls_session_t session, gnutls_certificate_verify_function* func) {
  api().gnutls_session_set_verify_function(session, func);
}
const char* gnutls_strerror(int error) { return api().gnutls_strerror(error); }
void gnutls_transport_set_ptr(gnutls_session_t session, gnutls_transport_ptr_t ptr) {
  api().gnutls_transport_set_ptr(session, ptr);
}
// The library calls the given function directly, with the pointer from gnutls_transport_set_ptr;
// only calls towards the library use the table.
void gnutls_transport_set_pull_function(gnutls_session_t session, gnutls_pull_func pull_func) {
  api().gnutls_transport_set_pull_function(session, pull_func);
}
void gnutls_transport_set_pull_timeout_function(gnutls_session_t session, gnutls_pull_timeout_func func) {
  api().gnutls_transport_set_pull_timeout_function(session, func);
}
void gnutls_transport_set_push_function(gnutls_session_t session, gnutls_push_func push_func) {
  api().gnutls_transport_set_push_function(session, push_func);
}


// This and the handshake functions below let a caller carry handshake messages itself, as QUIC
// does. They are in the same list as the rest, so a library lacking one of them fails the load for
// TCP sessions too.
void gnutls_alert_set_read_function(gnutls_session_t session, gnutls_alert_read_func func) {
  api().gnutls_alert_set_read_function(session, func);
}
int gnutls_buffer_append_data(gnutls_buffer_t buffer, const void* data, size_t data_size) {
  return api().gnutls_buffer_append_data(buffer, data, data_size);
}
gnutls_cipher_algorithm_t gnutls_cipher_get(gnutls_session_t session) { return api().gnutls_cipher_get(session); }
void gnutls_handshake_set_read_function(gnutls_session_t session, gnutls_handshake_read_func func) {
  api().gnutls_handshake_set_read_function(session, func);
}
void gnutls_handshake_set_secret_function(gnutls_session_t session, gnutls_handshake_secret_func func) {
  api().gnutls_handshake_set_secret_function(session, func);
}
int gnutls_handshake_write(gnutls_session_t session, gnutls_record_encryption_level_t level, const void* data,
                           size_t data_size) {
  return api().gnutls_handshake_write(session, level, data, data_size);
}
int gnutls_session_ext_register(gnutls_session_t session, const char* name, int type,
                                gnutls_ext_parse_type_t parse_point, gnutls_ext_recv_func recv_func,
                                gnutls_ext_send_func send_func, gnutls_ext_deinit_data_func deinit_func,
                                gnutls_ext_pack_func pack_func, gnutls_ext_unpack_func unpack_func,
                                unsigned flags) {
  return api().gnutls_session_ext_register(session, name, type, parse_point, recv_func, send_func, deinit_func,
                                           pack_func, unpack_func, flags);
}

}  // extern "C"
