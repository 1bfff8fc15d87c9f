/* A sound card for the mixer tests, without a kernel: an ALSA external control plugin that keeps a
 * fixed set of mixer controls in memory, so that alsa-lib's simple mixer (and amixer) see them like
 * a real card's. Configuration keys:
 *   layout  "capture-source" (default): Master, PCM, a stereo Line with playback and capture
 *           controls, a mono Mic, a mono "Mono Mixer" capture volume, Capture, and a "Capture
 *           Source" enumeration, which the simple mixer turns into an exclusive capture group;
 *           "input-source": Master, Line, Mic, Capture and an "Input Source" enumeration, which
 *           stays an enumerated element, with an item ("Mono Mixer") that no other control names;
 *           "switch-master": a Master with only a switch, so that PCM is the output, beside the
 *           card's other outputs (Headphone, Speaker, Front, Surround, Center, LFE, Side, Line
 *           Out), a Line and a "Front Mic" that feed it, and Capture;
 *           "six-channel": a 6-channel Master (front, rear, centre, LFE) and a stereo Line.
 *   file    a state file: read when the card is opened, rewritten after every change, so that
 *           another handle or process sees what was written. Without it the state is per handle.
 * Writes queue value events for the handle's subscribers, as a kernel driver's would. */
#include <alsa/asoundlib.h>
#include <alsa/control_external.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The widest control in the tables, the 6-channel Master, sets this. It bounds both the stored
   values and the buffer in card_write_enumerated, so a wider control needs it raised. */
#define MAX_VALUES 6

/* Serves both as a row of the constant layout tables and as a card's live copy. The limits are
   inclusive, and only the first count entries of values are in use. */
struct control {
    const char* name;
    snd_ctl_elem_type_t type;
    unsigned count;
    long min, max;
    const char* const* items; /* enumerations only, NULL-terminated */
    long values[MAX_VALUES];
};

/* An enumeration stores an index into this list, so its max must be the last index: three names,
   max 2. */
static const char* const source_items[] = {"Mic", "Line", "Mono Mixer", NULL};

#define INTEGER SND_CTL_ELEM_TYPE_INTEGER
#define BOOLEAN SND_CTL_ELEM_TYPE_BOOLEAN
#define ENUMERATED SND_CTL_ELEM_TYPE_ENUMERATED

/* A control's position is its key, its numid less one and its place in the state file. Reordering
   or inserting rows therefore changes how an existing state file is read. */
static const struct control capture_source_layout[] = {
    {"Master Playback Volume", INTEGER, 2, 0, 255, NULL, {200, 200}},
    {"Master Playback Switch", BOOLEAN, 1, 0, 1, NULL, {1}},
    {"PCM Playback Volume", INTEGER, 2, 0, 255, NULL, {128, 128}},
    {"PCM Playback Switch", BOOLEAN, 2, 0, 1, NULL, {1, 1}},
    {"Line Playback Volume", INTEGER, 2, 0, 31, NULL, {8, 8}},
    {"Line Playback Switch", BOOLEAN, 2, 0, 1, NULL, {0, 0}},
    {"Line Capture Volume", INTEGER, 2, 0, 31, NULL, {8, 8}},
    {"Line Capture Switch", BOOLEAN, 2, 0, 1, NULL, {0, 0}},
    {"Mic Playback Volume", INTEGER, 1, 0, 31, NULL, {4}},
    {"Mic Playback Switch", BOOLEAN, 1, 0, 1, NULL, {0}},
    {"Mono Mixer Capture Volume", INTEGER, 1, 0, 31, NULL, {0}},
    {"Capture Volume", INTEGER, 2, 0, 63, NULL, {40, 40}},
    {"Capture Switch", BOOLEAN, 2, 0, 1, NULL, {1, 1}},
    {"Capture Source", ENUMERATED, 2, 0, 2, source_items, {0, 0}},
};

/* Mic has a capture volume but no capture switch here, while Line has both. "Input Source" has one
   value where "Capture Source" above has two. */
static const struct control input_source_layout[] = {
    {"Master Playback Volume", INTEGER, 2, 0, 255, NULL, {200, 200}},
    {"Master Playback Switch", BOOLEAN, 1, 0, 1, NULL, {1}},
    {"Line Capture Volume", INTEGER, 2, 0, 31, NULL, {8, 8}},
    {"Line Capture Switch", BOOLEAN, 2, 0, 1, NULL, {1, 1}},
    {"Mic Capture Volume", INTEGER, 1, 0, 31, NULL, {4}},
    {"Capture Volume", INTEGER, 2, 0, 63, NULL, {40, 40}},
    {"Capture Switch", BOOLEAN, 2, 0, 1, NULL, {1, 1}},
    {"Input Source", ENUMERATED, 1, 0, 2, source_items, {0}},
};

/* The longest table, with 16 rows, which is why MAX_CONTROLS is taken from it. */
static const struct control switch_master_layout[] = {
    {"Master Playback Switch", BOOLEAN, 1, 0, 1, NULL, {1}},
    {"PCM Playback Volume", INTEGER, 2, 0, 255, NULL, {128, 128}},
    {"PCM Playback Switch", BOOLEAN, 2, 0, 1, NULL, {1, 1}},
    {"Headphone Playback Volume", INTEGER, 2, 0, 127, NULL, {100, 100}},
    {"Headphone Playback Switch", BOOLEAN, 2, 0, 1, NULL, {1, 1}},
    {"Speaker Playback Volume", INTEGER, 2, 0, 127, NULL, {100, 100}},
    {"Front Playback Volume", INTEGER, 2, 0, 127, NULL, {100, 100}},
    {"Surround Playback Volume", INTEGER, 2, 0, 127, NULL, {100, 100}},
    {"Center Playback Volume", INTEGER, 1, 0, 127, NULL, {100}},
    {"LFE Playback Volume", INTEGER, 1, 0, 127, NULL, {100}},
    {"Side Playback Volume", INTEGER, 2, 0, 127, NULL, {100, 100}},
    {"Line Out Playback Switch", BOOLEAN, 2, 0, 1, NULL, {1, 1}},
    {"Line Playback Volume", INTEGER, 2, 0, 31, NULL, {8, 8}},
    {"Line Playback Switch", BOOLEAN, 2, 0, 1, NULL, {0, 0}},
    {"Front Mic Playback Volume", INTEGER, 2, 0, 31, NULL, {4, 4}},
    {"Capture Volume", INTEGER, 2, 0, 63, NULL, {40, 40}},
};

/* The channels start at two different levels, so a test can tell whether a write kept the balance
   between them. */
static const struct control six_channel_layout[] = {
    {"Master Playback Volume", INTEGER, 6, 0, 255, NULL, {128, 128, 100, 100, 100, 100}},
    {"Master Playback Switch", BOOLEAN, 6, 0, 1, NULL, {1, 1, 1, 1, 1, 1}},
    {"Line Playback Volume", INTEGER, 2, 0, 31, NULL, {8, 8}},
};

#define COUNT(table) (sizeof table / sizeof table[0])
/* Must name the longest table: set_layout copies a whole layout into an array of this size without
   checking. */
#define MAX_CONTROLS COUNT(switch_master_layout)

/* The state of one open handle. It contains the ext structure given to alsa-lib, whose
   private_data points back to the card, and that is how each callback finds it. */
struct card {
    snd_ctl_ext_t ext;
    struct control controls[MAX_CONTROLS];
    unsigned count;
    /* Indexed by key. Each entry is a flag, not a tally, so several writes to one control before a
       read give a single event. */
    unsigned changed[MAX_CONTROLS]; /* value events not yet read */
    /* An owned copy of the path, or NULL when the state lives in memory only. */
    char* file;
};

/* Overwrites the layout's starting values with those in the file, in table order. A file that does
   not exist yet leaves them alone, and a short or unreadable one replaces only the values before
   the point where reading stopped. */
static void load_state(struct card* card) {
    FILE* f = fopen(card->file, "r");
    if (!f)
        return;
    for (unsigned k = 0; k < card->count; ++k)
        for (unsigned v = 0; v < card->controls[k].count; ++v)
            if (fscanf(f, "%ld", &card->controls[k].values[v]) != 1)
                goto done;
done:
    fclose(f);
}

/* Writes the whole card each time, one line per control: a fresh "Master Playback Volume" becomes
   "200 200 ". The values carry no names, so load_state must walk the controls in the same order.
   Returns 0 or a negative errno. */
static int save_state(const struct card* card) {
    FILE* f = fopen(card->file, "w");
    if (!f)
        return -errno;
    for (unsigned k = 0; k < card->count; ++k) {
        for (unsigned v = 0; v < card->controls[k].count; ++v)
            fprintf(f, "%ld ", card->controls[k].values[v]);
        fputc('\n', f);
    }
    return fclose(f) == 0 ? 0 : -errno;
}

/* The bounds check for the callbacks that take a key. SND_CTL_EXT_KEY_NOT_FOUND is the largest key
   value, so it gives NULL here too. */
static struct control* control_of(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key) {
    struct card* card = ext->private_data;
    return key < card->count ? &card->controls[key] : NULL;
}

/* The ext structure lies inside the card, so nothing may touch ext after this. Also used when
   creation fails; free accepts a NULL file. */
static void card_close(snd_ctl_ext_t* ext) {
    struct card* card = ext->private_data;
    free(card->file);
    free(card);
}

static int card_elem_count(snd_ctl_ext_t* ext) {
    return (int)((struct card*)ext->private_data)->count;
}

/* Offsets run from 0 to the count less one and equal the keys, so listing follows the table order. */
static int card_elem_list(snd_ctl_ext_t* ext, unsigned offset, snd_ctl_elem_id_t* id) {
    struct control* c = control_of(ext, offset);
    if (!c)
        return -EINVAL;
    snd_ctl_elem_id_set_interface(id, SND_CTL_ELEM_IFACE_MIXER);
    snd_ctl_elem_id_set_name(id, c->name);
    return 0;
}

static snd_ctl_ext_key_t card_find_elem(snd_ctl_ext_t* ext, const snd_ctl_elem_id_t* id) {
    struct card* card = ext->private_data;
    unsigned numid = snd_ctl_elem_id_get_numid(id);
    /* Numids start at 1 because 0 means unset: numid 1 is key 0. An unset or too large numid falls
       through to the search by name. */
    if (numid > 0 && numid <= card->count)
        return numid - 1;
    /* Compares the name alone, so names must be unique within a layout; the first match wins. */
    for (unsigned k = 0; k < card->count; ++k)
        if (strcmp(card->controls[k].name, snd_ctl_elem_id_get_name(id)) == 0)
            return k;
    return SND_CTL_EXT_KEY_NOT_FOUND;
}

/* Gives alsa-lib the type that decides which info, read and write callbacks it uses for the
   control. */
static int card_get_attribute(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, int* type, unsigned* acc,
                              unsigned* count) {
    struct control* c = control_of(ext, key);
    if (!c)
        return -EINVAL;
    *type = c->type;
    *acc = SND_CTL_EXT_ACCESS_READWRITE;
    *count = c->count;
    return 0;
}

/* Covers the range of integer controls; a step of 0 means that none is fixed. */
static int card_get_integer_info(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* imin, long* imax,
                                 long* istep) {
    struct control* c = control_of(ext, key);
    if (!c)
        return -EINVAL;
    *imin = c->min;
    *imax = c->max;
    *istep = 0;
    return 0;
}

/* The count is one more than the highest index: max 2 gives 3 items. */
static int card_get_enumerated_info(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, unsigned* items) {
    struct control* c = control_of(ext, key);
    if (!c || c->type != ENUMERATED)
        return -EINVAL;
    *items = (unsigned)c->max + 1;
    return 0;
}

static int card_get_enumerated_name(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, unsigned item,
                                    char* name, size_t name_max_len) {
    struct control* c = control_of(ext, key);
    /* Checking the item against max keeps the index off the list's closing NULL. */
    if (!c || c->type != ENUMERATED || item > (unsigned)c->max)
        return -EINVAL;
    snprintf(name, name_max_len, "%s", c->items[item]);
    return 0;
}

/* Also serves the boolean switches, which are kept as 0 or 1 in the same long array. Copies only
   the control's own count of values. */
static int card_read_integer(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* value) {
    struct control* c = control_of(ext, key);
    if (!c)
        return -EINVAL;
    memcpy(value, c->values, c->count * sizeof *value);
    return 0;
}

static int card_read_enumerated(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, unsigned* items) {
    struct control* c = control_of(ext, key);
    if (!c)
        return -EINVAL;
    /* Converted one at a time, since long and unsigned may differ in size and a plain memcpy would
       not do. */
    for (unsigned v = 0; v < c->count; ++v)
        items[v] = (unsigned)c->values[v];
    return 0;
}

/* Stores new values; 1 when anything changed (and an event is queued), 0 when not. */
static int store(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, const long* values) {
    struct card* card = ext->private_data;
    struct control* c = control_of(ext, key);
    if (!c)
        return -EINVAL;
    /* Every value is checked before any is stored, so a rejected write changes nothing: {10, 40}
       for a Line volume with max 31 fails and both channels keep their level. */
    for (unsigned v = 0; v < c->count; ++v)
        if (values[v] < c->min || values[v] > c->max)
            return -EINVAL;
    /* Writing the present values again neither queues an event nor rewrites the file. */
    if (memcmp(c->values, values, c->count * sizeof *values) == 0)
        return 0;
    memcpy(c->values, values, c->count * sizeof *values);
    /* Flagged only while someone is subscribed, so no backlog builds up for a handle that reads no
       events. */
    if (ext->subscribed)
        card->changed[key] = 1;
    /* Saved after the copy above, because save_state writes out what the card holds in memory. */
    if (card->file) {
        int err = save_state(card);
        if (err < 0)
            return err;
    }
    return 1;
}

static int card_write_integer(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* value) {
    return store(ext, key, value);
}

static int card_write_enumerated(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, unsigned* items) {
    /* Widens the items to long so that store can check and compare them like any other values. An
       item of 3 is above max 2 and is turned down there. */
    long values[MAX_VALUES] = {0};
    struct control* c = control_of(ext, key);
    if (!c)
        return -EINVAL;
    for (unsigned v = 0; v < c->count; ++v)
        values[v] = (long)items[v];
    return store(ext, key, values);
}

static void card_subscribe_events(snd_ctl_ext_t* ext, int subscribe) {
    struct card* card = ext->private_data;
    (void)subscribe;
    /* Pending flags are dropped on subscribing and unsubscribing alike, so a new subscriber hears
       only of changes made after this call. */
    memset(card->changed, 0, sizeof card->changed);
}

static int card_read_event(snd_ctl_ext_t* ext, snd_ctl_elem_id_t* id, unsigned* event_mask) {
    struct card* card = ext->private_data;
    /* Hands out one event per call, lowest key first rather than in the order of the writes. The
       flag is cleared as the event is taken, and -EAGAIN tells the caller that none is left. */
    for (unsigned k = 0; k < card->count; ++k) {
        if (!card->changed[k])
            continue;
        card->changed[k] = 0;
        snd_ctl_elem_id_set_interface(id, SND_CTL_ELEM_IFACE_MIXER);
        snd_ctl_elem_id_set_name(id, card->controls[k].name);
        *event_mask = SND_CTL_EVENT_MASK_VALUE;
        return 1;
    }
    return -EAGAIN;
}

/* The layouts use integer, boolean and enumerated controls only, so these read and write callbacks
   suffice. A control of another type would need its own. */
static const snd_ctl_ext_callback_t card_callbacks = {
    .close = card_close,
    .elem_count = card_elem_count,
    .elem_list = card_elem_list,
    .find_elem = card_find_elem,
    .get_attribute = card_get_attribute,
    .get_integer_info = card_get_integer_info,
    .get_enumerated_info = card_get_enumerated_info,
    .get_enumerated_name = card_get_enumerated_name,
    .read_integer = card_read_integer,
    .read_enumerated = card_read_enumerated,
    .write_integer = card_write_integer,
    .write_enumerated = card_write_enumerated,
    .subscribe_events = card_subscribe_events,
    .read_event = card_read_event,
};

/* Finds the layout by exact name and copies it, so that writes alter this handle's card while the
   table keeps the starting values for the next one. An unknown name is an error and leaves the
   card empty. */
static int set_layout(struct card* card, const char* layout) {
    static const struct {
        const char* name;
        const struct control* table;
        unsigned count;
    } layouts[] = {
        {"capture-source", capture_source_layout, COUNT(capture_source_layout)},
        {"input-source", input_source_layout, COUNT(input_source_layout)},
        {"switch-master", switch_master_layout, COUNT(switch_master_layout)},
        {"six-channel", six_channel_layout, COUNT(six_channel_layout)},
    };
    for (unsigned k = 0; k < COUNT(layouts); ++k) {
        if (strcmp(layout, layouts[k].name) != 0)
            continue;
        memcpy(card->controls, layouts[k].table, layouts[k].count * sizeof *layouts[k].table);
        card->count = layouts[k].count;
        return 0;
    }
    SNDERR("testcard: unknown layout %s", layout);
    return -EINVAL;
}

/* Reads the configuration, builds the card, then registers it with alsa-lib. Nothing is allocated
   until the fields have been accepted, so the early returns have nothing to free. */
SND_CTL_PLUGIN_DEFINE_FUNC(testcard) {
    const char* file = NULL;
    const char* layout = "capture-source";
    snd_config_iterator_t i, next;
    (void)root;
    /* The strings fetched here belong to the configuration tree, which is why the file path is
       duplicated below. */
    snd_config_for_each(i, next, conf) {
        snd_config_t* n = snd_config_iterator_entry(i);
        const char* id;
        if (snd_config_get_id(n, &id) < 0)
            continue;
        /* General configuration keys that say nothing about the card's behaviour. */
        if (strcmp(id, "comment") == 0 || strcmp(id, "type") == 0 || strcmp(id, "hint") == 0)
            continue;
        /* A value that is not a string fails the fetch and falls through to the error below, as
           does a "layout" of the wrong type. */
        if (strcmp(id, "file") == 0 && snd_config_get_string(n, &file) == 0)
            continue;
        if (strcmp(id, "layout") == 0 && snd_config_get_string(n, &layout) == 0)
            continue;
        SNDERR("testcard: unknown or malformed field %s", id);
        return -EINVAL;
    }

    struct card* card = calloc(1, sizeof *card);
    if (!card)
        return -ENOMEM;
    int err = set_layout(card, layout);
    /* The tests run in order: the path is copied only when the layout was found and a path was
       given. An empty path counts as none. */
    if (err == 0 && file && *file && !(card->file = strdup(file)))
        err = -ENOMEM;
    if (err < 0) {
        /* Freeing the card alone is enough, as file is still NULL on both ways of getting here. */
        free(card);
        return err;
    }
    /* Must follow set_layout, which supplies the control counts that steer the reading and the
       values kept when the file has none. */
    if (card->file)
        load_state(card);

    card->ext.version = SND_CTL_EXT_VERSION;
    card->ext.card_idx = 0;
    strcpy(card->ext.id, "TestCard");
    strcpy(card->ext.driver, "testcard");
    strcpy(card->ext.name, "Test Card");
    /* TestCard::MakeDefault compares the card's long name with this text, so the two must change
       together. */
    strcpy(card->ext.longname, "Tonvale test card");
    strcpy(card->ext.mixername, "Tonvale test mixer");
    /* There is no descriptor to wait on; events are found by calling card_read_event. */
    card->ext.poll_fd = -1;
    card->ext.callback = &card_callbacks;
    card->ext.private_data = card;
    /* Needs the callbacks and private_data set above. On success the card belongs to the handle
       and is freed through card_close when that closes. */
    err = snd_ctl_ext_create(&card->ext, name, mode);
    if (err < 0) {
        /* No handle exists to close the card, so it is released directly, together with its path. */
        card_close(&card->ext);
        return err;
    }
    *handlep = card->ext.handle;
    return 0;
}

/* Exports the versioned symbol that alsa-lib looks for when it loads the plugin. */
SND_CTL_PLUGIN_SYMBOL(testcard);
