// The workflow's GUI-free logic lives in the */logic/ folders.
