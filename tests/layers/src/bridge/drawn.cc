// A bridge file drawing with GTK: the layering check must refuse it.
#include <gtk/gtk.h>
