// Nothing of its own: the data layer's lower libraries are linked around it on their own, to show
// that they need nothing of the layers above them.
