#ifndef TARVELO_QKPLUGININTF_H
#define TARVELO_QKPLUGININTF_H

/*
 * The plug-in interface. Plain C, so that plug-ins written in C or C++ can implement it.
 *
 * A plug-in is a shared library ("*.so" in the program's "Plugins/" folder) that exports one symbol,
 * RegisterPlugIn. The program calls it once after loading the library; it stores an IQKPlugin with one
 * reference for the program in *plugin. The program releases that reference before it closes the
 * library, so a plug-in must not outlive its last reference with work of its own.
 *
 * Both interfaces are tables of function pointers. Every object starts with a pointer to its table;
 * the first three entries are QueryInterface, AddRef and Release. The two interface ids name the
 * layout of the tables: QueryInterface answers QK_OK and an added reference for an id it implements,
 * QK_E_NOINTERFACE and a null pointer otherwise. The program queries a new plug-in for
 * IID_IQKPlugin and turns away one that does not answer it.
 *
 * Texts are UTF-8 strings allocated with malloc; a null pointer is the empty text. An entry that
 * answers a text takes the address of the caller's result slot: the callee frees whatever the slot
 * holds and stores a newly allocated text there (or null), and the caller frees the result with free.
 * Argument texts stay owned by the caller and are valid during the call only.
 *
 * Every entry except AddRef and Release returns a result code: QK_OK, or any other value when the
 * call failed. A failed call's result slot is freed by the caller like any other.
 *
 * Everything is called on the program's GUI thread. A plug-in may call the host's RunCommand, AddRef and
 * Release from threads of its own too: such a RunCommand waits until the GUI thread has run the command
 * (only "setdownloadinfofromextdownloaderbyid" runs at once, on the calling thread). So a plug-in must not
 * keep the GUI thread waiting for its own threads (inside a call from the program) while those threads run
 * host commands: neither would go on.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t QKResult;
#define QK_OK ((QKResult)0)
#define QK_E_FAIL ((QKResult)1)
#define QK_E_NOINTERFACE ((QKResult)2)

typedef struct QKInterfaceId
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} QKInterfaceId;

/* {959CD0D3-83FD-40F7-A75A-E5C6500B58DF} */
#define QK_IID_IQKPLUGIN_INIT                                                                               \
    {0x959CD0D3, 0x83FD, 0x40F7, {0xA7, 0x5A, 0xE5, 0xC6, 0x50, 0x0B, 0x58, 0xDF}}
/* {B412B405-0578-4B99-BB06-368CDA0B2F8C} */
#define QK_IID_IQKINTERFACE_INIT                                                                            \
    {0xB412B405, 0x0578, 0x4B99, {0xBB, 0x06, 0x36, 0x8C, 0xDA, 0x0B, 0x2F, 0x8C}}

static const QKInterfaceId IID_IQKPlugin = QK_IID_IQKPLUGIN_INIT;
static const QKInterfaceId IID_IQKInterface = QK_IID_IQKINTERFACE_INIT;

typedef struct IQKInterface IQKInterface;
typedef struct IQKPlugin IQKPlugin;

/* The program's side: the text commands plug-ins run. */
typedef struct IQKInterfaceVtbl
{
    QKResult (*QueryInterface)(IQKInterface *self, const QKInterfaceId *iid, void **object);
    uint32_t (*AddRef)(IQKInterface *self);
    uint32_t (*Release)(IQKInterface *self);
    /* Runs a command; an unknown command answers the empty text. */
    QKResult (*RunCommand)(IQKInterface *self, char **result, const char *action, const char *parameters);
} IQKInterfaceVtbl;

struct IQKInterface
{
    const IQKInterfaceVtbl *lpVtbl;
};

/* The plug-in's side, entries 0 to 14 in this order. */
typedef struct IQKPluginVtbl
{
    QKResult (*QueryInterface)(IQKPlugin *self, const QKInterfaceId *iid, void **object);
    uint32_t (*AddRef)(IQKPlugin *self);
    uint32_t (*Release)(IQKPlugin *self);
    /* The plug-in's id; the program loads one plug-in per id. */
    QKResult (*GetIdentifier)(IQKPlugin *self, char **result);
    /* Display name. */
    QKResult (*GetTitle)(IQKPlugin *self, char **result);
    QKResult (*GetVersionText)(IQKPlugin *self, char **result);
    /* The description in the language named (lower case, e.g. "english"). */
    QKResult (*GetDescriptionText)(IQKPlugin *self, char **result, const char *language);
    QKResult (*GetContactMail)(IQKPlugin *self, char **result);
    QKResult (*GetHomePageURL)(IQKPlugin *self, char **result);
    QKResult (*GetCopyrightText)(IQKPlugin *self, char **result);
    /* The lowest program version the plug-in runs with, "major.minor.release". */
    QKResult (*GetMinHostVersion)(IQKPlugin *self, char **result);
    /* Called once after loading; the plug-in adds a reference to host if it keeps it. */
    QKResult (*AttachHost)(IQKPlugin *self, IQKInterface *host);
    /* Opens the plug-in's own settings window; parameters: "<language>english</language>". A plug-in
       without settings leaves it null, and the program offers no settings for it. */
    QKResult (*ShowOptions)(IQKPlugin *self, const char *parameters);
    /* Reserved: never called by the program; a plug-in may leave it null. */
    void (*Reserved13)(void);
    /* An event of the program ("qk_start", "plugin_start", ...) and its data; the reply text. */
    QKResult (*HandleEvent)(IQKPlugin *self, char **result, const char *eventName, const char *eventData);
} IQKPluginVtbl;

struct IQKPlugin
{
    const IQKPluginVtbl *lpVtbl;
};

/* The one export: stores a plug-in with one reference for the program in *plugin. */
typedef QKResult (*QKRegisterPlugInFunc)(IQKPlugin **plugin);
#define QK_REGISTER_PLUGIN_SYMBOL "RegisterPlugIn"

#ifdef __cplusplus
}
#endif

#endif
