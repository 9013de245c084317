/* A plugin for qemu's user-mode emulator that counts the guest instructions
 * a program runs, for bench/i686-codec.sh. Each translated block adds its
 * instruction count to one counter whenever it runs (an inline add, no
 * call); at exit the total goes to the file named by out=PATH, or to
 * standard error. Built for the host: gcc -shared -fPIC.
 *
 * The few entry points of the emulator's plugin interface (version 1) are
 * declared here, as that interface documents them. */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#define EXPORTED __attribute__((visibility("default")))

typedef uint64_t plugin_id;
struct qemu_plugin_tb;
enum { INLINE_ADD_U64 = 0 };

void qemu_plugin_register_vcpu_tb_trans_cb(plugin_id id,
                                           void (*cb)(plugin_id, struct qemu_plugin_tb*));
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb* tb);
void qemu_plugin_register_vcpu_tb_exec_inline(struct qemu_plugin_tb* tb, int op, void* ptr,
                                              uint64_t imm);
void qemu_plugin_register_atexit_cb(plugin_id id, void (*cb)(plugin_id, void*), void* userdata);

EXPORTED int qemu_plugin_version = 1;

static uint64_t Executed;
static const char* OutPath;

static void OnTranslate(plugin_id id, struct qemu_plugin_tb* tb) {
  (void)id;
  qemu_plugin_register_vcpu_tb_exec_inline(tb, INLINE_ADD_U64, &Executed,
                                           qemu_plugin_tb_n_insns(tb));
}

static void OnExit(plugin_id id, void* userdata) {
  (void)id;
  (void)userdata;
  FILE* out = OutPath ? fopen(OutPath, "w") : stderr;
  if (!out) return;
  fprintf(out, "%llu\n", (unsigned long long)Executed);
  if (out != stderr) fclose(out);
}

EXPORTED int qemu_plugin_install(plugin_id id, const void* info, int argc, char** argv) {
  (void)info;
  for (int i = 0; i < argc; i++)
    if (strncmp(argv[i], "out=", 4) == 0) OutPath = argv[i] + 4;
  qemu_plugin_register_vcpu_tb_trans_cb(id, OnTranslate);
  qemu_plugin_register_atexit_cb(id, OnExit, NULL);
  return 0;
}
