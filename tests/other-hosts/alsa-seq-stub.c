/* A stand-in for the ALSA sequencer, loaded with LD_PRELOAD into a host that will not start
   its engine without one (Qtractor: "The audio/MIDI engine could not be started") on a
   machine that has no /dev/snd/seq. Only for trying plug-ins on such a machine: it opens a
   "sequencer" that has no other clients, accepts every setting and every outgoing event,
   and never delivers an incoming one. Functions that take no sequencer handle (the *_sizeof,
   *_get_* and *_set_* helpers on the caller's own structures) are left to alsa-lib.
   Build: gcc -O1 -shared -fPIC -o alsa-seq-stub.so alsa-seq-stub.c */
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <unistd.h>

typedef struct stub_seq { int fds[2]; int next_port; int next_queue; } stub_seq;
static stub_seq the_seq = { { -1, -1 }, 0, 0 };

#define V void
int snd_seq_open(V **handle, const char *name, int streams, int mode)
{
    (void) name; (void) streams; (void) mode;
    if (the_seq.fds[0] < 0 && pipe(the_seq.fds) != 0) return -errno;
    *handle = &the_seq;
    fprintf(stderr, "alsa-seq-stub: snd_seq_open -> stand-in sequencer\n");
    return 0;
}
int snd_seq_close(V *s) { (void) s; return 0; }
int snd_seq_set_client_name(V *s, const char *n) { (void) s; (void) n; return 0; }
int snd_seq_client_id(V *s) { (void) s; return 128; }
int snd_seq_alloc_queue(V *s) { (void) s; return the_seq.next_queue++; }
int snd_seq_free_queue(V *s, int q) { (void) s; (void) q; return 0; }
int snd_seq_control_queue(V *s, int q, int t, int v, V *ev) { (void) s; (void) q; (void) t; (void) v; (void) ev; return 0; }
int snd_seq_create_simple_port(V *s, const char *n, unsigned c, unsigned t) { (void) s; (void) n; (void) c; (void) t; return the_seq.next_port++; }
int snd_seq_delete_simple_port(V *s, int p) { (void) s; (void) p; return 0; }
int snd_seq_drain_output(V *s) { (void) s; return 0; }
int snd_seq_drop_input(V *s) { (void) s; return 0; }
int snd_seq_drop_output(V *s) { (void) s; return 0; }
int snd_seq_event_input(V *s, V **ev) { (void) s; *ev = 0; return -EAGAIN; }
int snd_seq_event_input_pending(V *s, int f) { (void) s; (void) f; return 0; }
int snd_seq_event_output(V *s, V *ev) { (void) s; (void) ev; return 0; }
int snd_seq_event_output_direct(V *s, V *ev) { (void) s; (void) ev; return 0; }
int snd_seq_get_any_client_info(V *s, int c, V *i) { (void) s; (void) c; (void) i; return -ENOENT; }
int snd_seq_get_any_port_info(V *s, int c, int p, V *i) { (void) s; (void) c; (void) p; (void) i; return -ENOENT; }
int snd_seq_get_port_info(V *s, int p, V *i) { (void) s; (void) p; (void) i; return 0; }
int snd_seq_set_port_info(V *s, int p, V *i) { (void) s; (void) p; (void) i; return 0; }
int snd_seq_get_queue_status(V *s, int q, V *st) { (void) s; (void) q; (void) st; return 0; }
int snd_seq_get_queue_tempo(V *s, int q, V *t) { (void) s; (void) q; (void) t; return 0; }
int snd_seq_set_queue_tempo(V *s, int q, V *t) { (void) s; (void) q; (void) t; return 0; }
int snd_seq_set_queue_timer(V *s, int q, V *t) { (void) s; (void) q; (void) t; return 0; }
int snd_seq_poll_descriptors_count(V *s, short e) { (void) s; (void) e; return 1; }
int snd_seq_poll_descriptors(V *s, struct pollfd *p, unsigned space, short e)
{
    (void) s;
    if (space < 1) return 0;
    p[0].fd = the_seq.fds[0]; p[0].events = e & POLLIN; p[0].revents = 0;
    return 1;
}
int snd_seq_query_next_client(V *s, V *i) { (void) s; (void) i; return -ENOENT; }
int snd_seq_query_next_port(V *s, V *i) { (void) s; (void) i; return -ENOENT; }
int snd_seq_query_port_subscribers(V *s, V *q) { (void) s; (void) q; return -ENOENT; }
int snd_seq_remove_events(V *s, V *r) { (void) s; (void) r; return 0; }
int snd_seq_subscribe_port(V *s, V *sub) { (void) s; (void) sub; return 0; }
int snd_seq_unsubscribe_port(V *s, V *sub) { (void) s; (void) sub; return 0; }
