// Anchor for the support library; helpers live in headers and their own files.
