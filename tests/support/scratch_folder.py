"""A test case with a folder of its own, removed after each test."""
import os
import tempfile
import unittest


class ScratchFolderTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.dir = self.folder.name

    def tearDown(self):
        self.folder.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        """The bytes as the file name in the folder; its path."""
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)
